# tolv_add_test_suite(<name> DIR <folder> LIBS <libs...>)
# One GoogleTest binary per folder of tests: every *_test.cpp below <folder>,
# each test registered with CTest. UI tests run on the offscreen platform.
include(GoogleTest)
function(tolv_add_test_suite name)
  cmake_parse_arguments(ARG "" "DIR" "LIBS;SOURCES" ${ARGN})
  file(GLOB_RECURSE suite_sources CONFIGURE_DEPENDS ${ARG_DIR}/*_test.cpp)
  if(NOT suite_sources)
    return()
  endif()
  add_executable(${name} ${suite_sources} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tolv_test_support GTest::gtest GTest::gmock)
  # Tests that read the checkout's files find it here, not through __FILE__.
  target_compile_definitions(${name} PRIVATE TOLV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen\\;TOLV_BUILD_DIR=${CMAKE_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
endfunction()

# tolv_add_library(<name> SOURCES ... LIBS ...): a static platform layer library.
function(tolv_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# tolv_add_app_layer(<target> DIR <folder> [EXCLUDE <subfolder>] LIBS <libs...>)
# One layer of the application: every source below <folder> becomes the static library
# <target>, linking only <libs>. Static libraries leave an undeclared dependency to the
# final link, so each layer also gets a link check: the whole library linked into a
# shared object with -Wl,--no-undefined against its declared libraries alone. A symbol
# taken from a layer it does not declare fails the build there.
function(tolv_add_app_layer target)
  cmake_parse_arguments(ARG "" "DIR;EXCLUDE" "LIBS" ${ARGN})
  file(GLOB_RECURSE layer_sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  if(ARG_EXCLUDE)
    list(FILTER layer_sources EXCLUDE REGEX "^${ARG_EXCLUDE}/")
  endif()
  add_library(${target} STATIC ${layer_sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})

  set(check_source ${CMAKE_CURRENT_BINARY_DIR}/${target}_link_check.cpp)
  file(CONFIGURE OUTPUT ${check_source} CONTENT "// Links ${target} whole; nothing of its own.\n")
  add_library(${target}_link_check SHARED ${check_source})
  target_link_libraries(${target}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
  target_link_options(${target}_link_check PRIVATE -Wl,--no-undefined)
  set_target_properties(${target}_link_check PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/link_checks AUTOMOC OFF)
  set_property(GLOBAL APPEND PROPERTY TOLV_APP_LAYERS ${target})
endfunction()

# tolv_add_feature(<name> [DEPS <features...>] [LIBS <platform layers...>])
# The library feature_<name> of src/features/<name>, from the folder of the calling
# CMakeLists: it links core (and the platform layers core links), the features named in
# DEPS, which must lie beneath it, and any further platform layer named in LIBS (say,
# spooler). A feature's CMakeLists.txt is this one call.
function(tolv_add_feature name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TOLV_FEATURES ${name})
  set_property(GLOBAL PROPERTY TOLV_FEATURE_DEPS_${name} ${ARG_DEPS})
  list(TRANSFORM ARG_DEPS PREPEND feature_)
  tolv_add_app_layer(feature_${name} DIR ${CMAKE_CURRENT_SOURCE_DIR} LIBS tolv_core ${ARG_DEPS} ${ARG_LIBS})
endfunction()

# The declared dependencies of feature <name>, and theirs, into <out>; a circle stops
# the configuration with the path that closes it.
function(tolv_feature_closure name out)
  set(done "")
  set(path ${ARGN})
  if(name IN_LIST path)
    list(APPEND path ${name})
    list(JOIN path " -> " shown)
    message(FATAL_ERROR "Features depend on each other in a circle: ${shown}. "
      "A feature's DEPS must lie beneath it; move what both need into the lower one or into core.")
  endif()
  list(APPEND path ${name})
  get_property(deps GLOBAL PROPERTY TOLV_FEATURE_DEPS_${name})
  foreach(dep ${deps})
    get_property(known GLOBAL PROPERTY TOLV_FEATURES)
    if(NOT dep IN_LIST known)
      message(FATAL_ERROR "Feature ${name} declares DEPS ${dep}, which is no feature (src/features/${dep} has no tolv_add_feature).")
    endif()
    tolv_feature_closure(${dep} sub ${path})
    list(APPEND done ${dep} ${sub})
  endforeach()
  list(REMOVE_DUPLICATES done)
  set(${out} ${done} PARENT_SCOPE)
endfunction()

# After every feature is declared: checks the graph now, and the includes of every
# application source at each build (cmake/CheckLayering.cmake says what holds).
function(tolv_check_layering)
  get_property(features GLOBAL PROPERTY TOLV_FEATURES)
  set(graph "")
  foreach(feature ${features})
    tolv_feature_closure(${feature} closure)
    list(JOIN closure ";" joined)
    string(APPEND graph "${feature}:${joined}\n")
  endforeach()
  set(graph_file ${CMAKE_BINARY_DIR}/layering/feature_graph.txt)
  file(CONFIGURE OUTPUT ${graph_file} CONTENT "${graph}")
  file(GLOB_RECURSE checked CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/core/*.h ${PROJECT_SOURCE_DIR}/src/core/*.cpp
       ${PROJECT_SOURCE_DIR}/src/features/*.h ${PROJECT_SOURCE_DIR}/src/features/*.cpp)
  set(stamp ${CMAKE_BINARY_DIR}/layering/checked.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DGRAPH=${graph_file} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake
    DEPENDS ${checked} ${graph_file} ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake
    COMMENT "Checking that includes follow the features' declared dependencies"
    VERBATIM)
  add_custom_target(layering_check ALL DEPENDS ${stamp})
endfunction()
