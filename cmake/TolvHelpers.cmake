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

# tolv_add_app_layer(<target> DIR <folder> LIBS <libs...>)
# One layer of the application: every source below <folder> becomes the static library
# <target>, linking only <libs>. Static libraries leave an undeclared dependency to the
# final link, so each layer also gets a link check: the whole library linked into a
# shared object with -Wl,--no-undefined against its declared libraries alone. A symbol
# taken from a layer it does not declare fails the build there.
function(tolv_add_app_layer target)
  cmake_parse_arguments(ARG "" "DIR" "LIBS" ${ARGN})
  file(GLOB_RECURSE layer_sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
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
  list(TRANSFORM ARG_DEPS PREPEND feature_)
  tolv_add_app_layer(feature_${name} DIR ${CMAKE_CURRENT_SOURCE_DIR} LIBS tolv_core ${ARG_DEPS} ${ARG_LIBS})
endfunction()
