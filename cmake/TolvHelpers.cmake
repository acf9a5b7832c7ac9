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
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen\\;TOLV_BUILD_DIR=${CMAKE_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
endfunction()

# tolv_add_platform_library(<name> SOURCES ... LIBS ...): a static layer library.
function(tolv_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()
