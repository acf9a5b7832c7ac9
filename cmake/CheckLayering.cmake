cmake_minimum_required(VERSION 3.25)
# cmake -DGRAPH=<file> -DSOURCE_DIR=<dir> -DSTAMP=<file> -P CheckLayering.cmake
#
# Checks what the linker cannot see: a header-only use of a feature that is not declared,
# and a file that reaches above its own layer. GRAPH holds one line per feature,
# "<name>:<dep>;<dep>..." with its declared dependencies (transitively closed). Every
# include of "features/<x>/..." in src/features/<name> must name <name> or a declared
# dependency; src/core includes no feature; inside a feature, domain/ includes only
# domain files, data/ no application or presentation file, application/ no
# presentation file, of any feature.
file(STRINGS ${GRAPH} graph_lines)
foreach(line ${graph_lines})
  string(REPLACE ":" ";" parts "${line}")
  list(GET parts 0 name)
  list(REMOVE_AT parts 0)
  set(deps_${name} ${parts})
endforeach()

set(faults "")
set(layer_rank_domain 0)
set(layer_rank_data 1)
set(layer_rank_application 2)
set(layer_rank_presentation 3)

file(GLOB_RECURSE sources ${SOURCE_DIR}/src/core/*.h ${SOURCE_DIR}/src/core/*.cpp
     ${SOURCE_DIR}/src/features/*.h ${SOURCE_DIR}/src/features/*.cpp)
foreach(file ${sources})
  file(RELATIVE_PATH rel ${SOURCE_DIR}/src ${file})
  set(owner "")
  set(owner_layer "")
  if(rel MATCHES "^features/([a-z_]+)/([a-z_]+)/")
    set(owner ${CMAKE_MATCH_1})
    set(owner_layer ${CMAKE_MATCH_2})
  elseif(rel MATCHES "^features/([a-z_]+)/")
    set(owner ${CMAKE_MATCH_1})
  endif()
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"features/")
  foreach(inc ${includes})
    if(NOT inc MATCHES "\"features/([a-z_]+)/([^\"]*)\"")
      continue()
    endif()
    set(target ${CMAKE_MATCH_1})
    set(target_path ${CMAKE_MATCH_2})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+" "" shown "${inc}")
    if(owner STREQUAL "")
      string(APPEND faults "\n  src/${rel} includes ${shown}: core lies beneath every feature and includes none")
      continue()
    endif()
    if(NOT target STREQUAL owner AND NOT target IN_LIST deps_${owner})
      string(APPEND faults "\n  src/${rel} includes ${shown}, but feature ${owner} does not declare ${target}: add it to DEPS in src/features/${owner}/CMakeLists.txt if it lies beneath, or move the code")
    endif()
    if(DEFINED layer_rank_${owner_layer} AND target_path MATCHES "^([a-z_]+)/")
      set(target_layer ${CMAKE_MATCH_1})
      if(DEFINED layer_rank_${target_layer})
        if(layer_rank_${target_layer} GREATER layer_rank_${owner_layer})
          string(APPEND faults "\n  src/${rel} includes ${shown}: ${owner_layer} files may not include ${target_layer} files")
        endif()
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Layering faults:${faults}")
endif()
file(WRITE ${STAMP} "ok\n")
