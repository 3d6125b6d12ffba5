# Helpers shared by every area.

function(tekstush_add_subdirectories parent)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/${parent} ${CMAKE_SOURCE_DIR}/${parent}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${parent}/${child}/CMakeLists.txt)
      add_subdirectory(${CMAKE_SOURCE_DIR}/${parent}/${child} ${CMAKE_BINARY_DIR}/${parent}/${child})
    endif()
  endforeach()
endfunction()

# tekstush_core_area(<Area> [VALUES] SOURCES ... [DEPENDS <Area>...] [LIBS <target>...])
# One static library per Core area: target core_<Area>, alias Core::<Area>. VALUES marks an area of
# value types that the settings store may depend on; the architecture test holds it to that.
function(tekstush_core_area area)
  cmake_parse_arguments(ARG "VALUES" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  set(deps)
  foreach(dep IN LISTS ARG_DEPENDS)
    list(APPEND deps Core::${dep})
  endforeach()
  if(ARG_SOURCES)
    add_library(core_${area} STATIC ${ARG_SOURCES})
    target_include_directories(core_${area} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(core_${area} PUBLIC ${deps} ${ARG_LIBS})
  else()
    # An area of value types only, so far.
    add_library(core_${area} INTERFACE)
    target_include_directories(core_${area} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(core_${area} INTERFACE ${deps} ${ARG_LIBS})
  endif()
  add_library(Core::${area} ALIAS core_${area})
  set_property(GLOBAL APPEND PROPERTY TEKSTUSH_CORE_AREAS Core::${area})
endfunction()

# Clang stamps a precompiled header with the times of its headers, so each rebuilt copy differs and
# ccache finds neither it nor any file compiled on it.
function(tekstush_cacheable_pch target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# The test framework's headers cost more to compile than most test files themselves. One precompiled
# copy serves every test program and test helper library: a copy each came to 8 GB, more than CI's disk
# had. Position-independent everywhere, as Qt's tests must be, so that one copy fits all.
function(tekstush_use_test_pch target)
  if(NOT TARGET tekstush_test_pch)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tests/TestFramework.cpp CONTENT "")
    add_library(tekstush_test_pch OBJECT ${CMAKE_BINARY_DIR}/tests/TestFramework.cpp)
    target_link_libraries(tekstush_test_pch PRIVATE GTest::gmock)
    target_compile_options(tekstush_test_pch PRIVATE -fPIC)
    target_precompile_headers(tekstush_test_pch PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
    tekstush_cacheable_pch(tekstush_test_pch)
  endif()
  target_compile_options(${target} PRIVATE -fPIC)
  target_precompile_headers(${target} REUSE_FROM tekstush_test_pch)
endfunction()

# tekstush_test_support(<name> SOURCES ... LIBS ...)
# Helpers that several test programs use, compiled once into test_support_<name> for all of them.
function(tekstush_test_support name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(test_support_${name} STATIC ${ARG_SOURCES})
  target_include_directories(test_support_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_support_${name} PUBLIC ${ARG_LIBS} GTest::gmock GTest::gtest)
  tekstush_use_test_pch(test_support_${name})
endfunction()

# tekstush_test(<name> SOURCES ... LIBS ... [QT] [XSESSION])
# One test executable per area, its cases discovered by CTest at test time. XSESSION: the cases use
# an X session of scripts/session (keyboard focus, clipboard), each session one test at a time.
function(tekstush_test name)
  cmake_parse_arguments(ARG "QT;XSESSION" "" "SOURCES;LIBS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  # Compiled in batches like every target: helpers that several files of a program share go into
  # its fixture header.
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  tekstush_use_test_pch(test_${name})
  target_compile_definitions(test_${name} PRIVATE
    TEKSTUSH_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TEKSTUSH_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    TEKSTUSH_RESOURCES_DIR="${CMAKE_SOURCE_DIR}/resources")
  set(props)
  if(ARG_QT)
    set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(ARG_XSESSION)
    # Each test holds one of the sessions that scripts/session lends through CTest.
    set_target_properties(test_${name} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/xsession-run)
    list(APPEND props RESOURCE_GROUPS xsession:1)
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props} LABELS ${name})
endfunction()

