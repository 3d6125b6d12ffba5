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
    if(TEKSTUSH_CLANG_PCH MATCHES "core")
      tekstush_shared_pch(core)
      target_compile_options(core_${area} PRIVATE -fPIC)
      target_precompile_headers(core_${area} REUSE_FROM tekstush_core_pch)
    endif()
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

# Clang instantiates a precompiled header's templates once, in the copy, and reads the copy lazily, so
# with clang the headers most files include are precompiled once for all targets of a kind: `core`
# (standard, fmt, JSON), `test` (and the test framework), `qt` (and Qt Widgets), `qt_test`. GCC
# instantiates them again in every file and loads the whole copy: it came out even there.
set(TEKSTUSH_CLANG_PCH)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(TEKSTUSH_CLANG_PCH "core;test;qt" CACHE STRING "Shared precompiled headers to use: core, test, qt")
endif()
set(TEKSTUSH_STD_HEADERS <algorithm> <array> <charconv> <chrono> <cmath> <condition_variable> <cstdint>
    <deque> <expected> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span>
    <string> <string_view> <thread> <unordered_map> <unordered_set> <utility> <variant> <vector>)
set(TEKSTUSH_QT_HEADERS <QApplication> <QPainter> <QPainterPath> <QWidget> <QPushButton> <QToolButton>
    <QVBoxLayout> <QHBoxLayout> <QLabel> <QLineEdit> <QPlainTextEdit> <QMenu> <QImage> <QScreen>
    <QTimer> <QKeyEvent> <QMouseEvent> <QPointer> <QListWidget> <QComboBox> <QScrollArea> <QDir>)
function(tekstush_shared_pch kind)
  if(TARGET tekstush_${kind}_pch)
    return()
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pch/${kind}.cpp CONTENT "")
  add_library(tekstush_${kind}_pch OBJECT ${CMAKE_BINARY_DIR}/pch/${kind}.cpp)
  set(headers ${TEKSTUSH_STD_HEADERS} <fmt/format.h> <nlohmann/json.hpp>)
  set(libs fmt::fmt nlohmann_json::nlohmann_json)
  if(kind MATCHES "^qt")
    list(APPEND headers ${TEKSTUSH_QT_HEADERS})
    list(APPEND libs Qt6::Widgets)
  endif()
  if(kind MATCHES "test$")
    list(APPEND headers <gmock/gmock.h> <gtest/gtest.h>)
    list(APPEND libs GTest::gmock)
  endif()
  target_link_libraries(tekstush_${kind}_pch PRIVATE ${libs})
  if(kind STREQUAL "qt_test")
    # Not linked: Qt's test library defines a build folder per directory, which a shared copy cannot match.
    list(APPEND headers <QTest>)
    target_include_directories(tekstush_${kind}_pch PRIVATE $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
  endif()
  # Position-independent everywhere: some Core areas go into loadable modules.
  target_compile_options(tekstush_${kind}_pch PRIVATE -fPIC)
  if(kind MATCHES "test$")
    tekstush_test_code(tekstush_${kind}_pch)
  elseif(kind MATCHES "_optimised$")
    target_compile_options(tekstush_${kind}_pch PRIVATE $<$<CONFIG:Check>:-O1>)
  endif()
  target_precompile_headers(tekstush_${kind}_pch PRIVATE ${headers})
  tekstush_cacheable_pch(tekstush_${kind}_pch)
endfunction()

# Check builds compile the product unoptimised, which saves more of CI's build than its tests lose, except
# where the tests spend their run: there the area asks for tekstush_optimised(<target>), with its reason.
# A precompiled copy serves only files compiled at its own level, so those areas share copies of their own.
# The sanitizer builds turn it off (-DTEKSTUSH_OPTIMISE_HOT_AREAS=OFF): instrumented code costs twice as much
# to compile once it is optimised, and their tests are few enough to run unoptimised. ALWAYS keeps an area
# optimised there too: one whose tests would run for many minutes, instrumented and unoptimised.
option(TEKSTUSH_OPTIMISE_HOT_AREAS "Compile the areas whose tests spend their run in their code at -O1 in Check builds" ON)
function(tekstush_optimised target)
  cmake_parse_arguments(ARG "ALWAYS" "" "" ${ARGN})
  if(NOT TEKSTUSH_OPTIMISE_HOT_AREAS AND NOT ARG_ALWAYS)
    return()
  endif()
  target_compile_options(${target} PRIVATE $<$<CONFIG:Check>:-O1>)
  set_property(TARGET ${target} PROPERTY TEKSTUSH_OPTIMISED ON)
  get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(reused MATCHES "^tekstush_(.+)_pch$")
    tekstush_shared_pch(${CMAKE_MATCH_1}_optimised)
    set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM tekstush_${CMAKE_MATCH_1}_optimised_pch)
    add_dependencies(${target} tekstush_${CMAKE_MATCH_1}_optimised_pch)
  endif()
endfunction()

# tekstush_optimised_sources(<target> <source>...)
# Where the tests of an area left unoptimised spend their run in one of its files, that file alone is compiled at -O1
# in Check builds, outside the area's batches and precompiled headers, which are unoptimised. In an area that
# tekstush_optimised already takes whole (call that first), it changes nothing.
function(tekstush_optimised_sources target)
  get_target_property(optimised ${target} TEKSTUSH_OPTIMISED)
  if(optimised OR NOT CMAKE_BUILD_TYPE STREQUAL "Check")
    return()
  endif()
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -O1 SKIP_UNITY_BUILD_INCLUSION ON
                              SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Test programs' own code is compiled unoptimised in Check builds, also where the build's flags ask for
# more, as are the precompiled copies they share.
function(tekstush_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Check>:-O0>)
endfunction()

# The test framework's headers cost more to compile than most test files themselves. One precompiled
# copy serves every test program and test helper library: a copy each came to 8 GB, more than CI's disk
# had. Position-independent everywhere, as Qt's tests must be, so that one copy fits all.
function(tekstush_use_test_pch target)
  if(TEKSTUSH_CLANG_PCH MATCHES "test")
    tekstush_shared_pch(test)
  elseif(NOT TARGET tekstush_test_pch)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tests/TestFramework.cpp CONTENT "")
    add_library(tekstush_test_pch OBJECT ${CMAKE_BINARY_DIR}/tests/TestFramework.cpp)
    target_link_libraries(tekstush_test_pch PRIVATE GTest::gmock)
    target_compile_options(tekstush_test_pch PRIVATE -fPIC)
    tekstush_test_code(tekstush_test_pch)
    target_precompile_headers(tekstush_test_pch PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
    tekstush_cacheable_pch(tekstush_test_pch)
  endif()
  target_compile_options(${target} PRIVATE -fPIC)
  tekstush_test_code(${target})
  target_precompile_headers(${target} REUSE_FROM tekstush_test_pch)
endfunction()

# tekstush_shot(<window> <source> <libs>...)
# A program that renders a window to PNG files for scripts/shot, which builds it when asked: nothing else
# runs it, so a build of everything leaves it out.
function(tekstush_shot window source)
  add_executable(tekstush-shot-${window} EXCLUDE_FROM_ALL ${source})
  target_link_libraries(tekstush-shot-${window} PRIVATE ${ARGN})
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

# CI runs the Core and Platform tests once, in the sanitizer builds (scripts/sanitize), and leaves to the plain
# build only those tests/sanitizers/plain-only keeps out of them. With this on, the tests the sanitizer runs take
# carry the label `sanitized` in place of their program's, and the plain run leaves them out (scripts/test,
# TEKSTUSH_SANITIZED_ELSEWHERE).
option(TEKSTUSH_SANITIZED_ELSEWHERE "Label the Core and Platform tests that the sanitizer runs take" OFF)
if(TEKSTUSH_SANITIZED_ELSEWHERE)
  set(plain_only_file ${CMAKE_SOURCE_DIR}/tests/sanitizers/plain-only)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${plain_only_file})
  file(STRINGS ${plain_only_file} plain_only_lines REGEX "^[A-Za-z_]")
  set(TEKSTUSH_PLAIN_ONLY)
  foreach(line IN LISTS plain_only_lines)
    string(REGEX MATCH "^[A-Za-z0-9_./]+" entry "${line}")
    list(APPEND TEKSTUSH_PLAIN_ONLY ${entry})
  endforeach()
endif()

# Whether the sanitizer runs take the tests of the test program declared here: `out` is ON or OFF.
function(tekstush_sanitized_elsewhere out)
  set(answer OFF)
  if(TEKSTUSH_SANITIZED_ELSEWHERE AND CMAKE_CURRENT_SOURCE_DIR MATCHES "^${CMAKE_SOURCE_DIR}/tests/(Core|Platform)(/|$)")
    set(answer ON)
  endif()
  set(${out} ${answer} PARENT_SCOPE)
endfunction()

# tekstush_test(<name> SOURCES ... LIBS ... [QT] [XSESSION])
# One test executable per area, its cases discovered by CTest at test time. XSESSION: the cases use
# an X session of scripts/session (keyboard focus, clipboard), each session one test at a time.
function(tekstush_test name)
  cmake_parse_arguments(ARG "QT;XSESSION" "" "SOURCES;LIBS" ${ARGN})
  # A program of which plain-only names no suite is built only where its tests run, by the sanitizer builds. One
  # that holds such a suite is built here from the files of those suites and the files of no suite (its helpers):
  # the sanitizer builds run the rest. Its sources are read once, when the build is configured.
  tekstush_sanitized_elsewhere(elsewhere)
  set(plain_suites OFF)
  set(plain_sources)
  if(elsewhere)
    foreach(source IN LISTS ARG_SOURCES)
      get_filename_component(path ${source} ABSOLUTE)
      if(NOT EXISTS ${path})
        list(APPEND plain_sources ${source})
        continue()
      endif()
      file(READ ${path} text)
      set(plain_file OFF)
      foreach(entry IN LISTS TEKSTUSH_PLAIN_ONLY)
        string(REGEX REPLACE "\\..*" "" suite ${entry})
        if(text MATCHES "TEST(_F|_P)?\\([ \t\n]*${suite}[ \t\n]*,")
          set(plain_suites ON)
          set(plain_file ON)
        endif()
      endforeach()
      if(plain_file OR NOT text MATCHES "TEST(_F|_P)?\\(")
        list(APPEND plain_sources ${source})
      endif()
    endforeach()
  endif()
  if(elsewhere AND NOT plain_suites)
    add_executable(test_${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  elseif(elsewhere)
    add_executable(test_${name} ${plain_sources})
  else()
    add_executable(test_${name} ${ARG_SOURCES})
  endif()
  # Compiled in batches like every target: helpers that several files of a program share go into
  # its fixture header.
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  if(NOT TARGET tekstush_test_main)
    add_library(tekstush_test_main OBJECT ${CMAKE_SOURCE_DIR}/tests/TestMain.cpp)
    target_link_libraries(tekstush_test_main PRIVATE GTest::gmock)
    tekstush_use_test_pch(tekstush_test_main)
  endif()
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest tekstush_test_main)
  tekstush_use_test_pch(test_${name})
  target_compile_definitions(test_${name} PRIVATE
    TEKSTUSH_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TEKSTUSH_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    TEKSTUSH_RESOURCES_DIR="${CMAKE_SOURCE_DIR}/resources")
  if(elsewhere AND NOT plain_suites)
    return()
  endif()
  set(environment)
  if(ARG_QT)
    set(environment "QT_QPA_PLATFORM=offscreen")
  endif()
  if(ARG_XSESSION)
    # Each case holds one of the sessions that scripts/session lends through CTest, and has a process of
    # its own: a window, grab or focus left behind must not reach the next case.
    set_target_properties(test_${name} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/xsession-run)
    # A skipped case ends its program with status 77 (tests/TestMain.cpp).
    set(props RESOURCE_GROUPS xsession:1 SKIP_RETURN_CODE 77)
    if(environment)
      list(APPEND props ENVIRONMENT ${environment})
    endif()
    tekstush_sanitized_elsewhere(elsewhere)
    if(elsewhere)
      # The cases plain-only names keep their program's label; the rest are the sanitizer runs'.
      set(filter)
      foreach(entry IN LISTS TEKSTUSH_PLAIN_ONLY)
        if(entry MATCHES "\\.")
          list(APPEND filter ${entry})
        else()
          list(APPEND filter ${entry}.*)
        endif()
      endforeach()
      list(JOIN filter ":" filter)
      gtest_discover_tests(test_${name} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 60 PROPERTIES ${props} COST 2
                           LABELS ${name} TEST_FILTER ${filter})
      gtest_discover_tests(test_${name} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 60 PROPERTIES ${props} COST 2
                           LABELS sanitized TEST_FILTER -${filter})
    else()
      gtest_discover_tests(test_${name} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 60 PROPERTIES ${props} COST 2
                           LABELS ${name})
    endif()
    tekstush_test_costs()
    return()
  endif()
  # Elsewhere one test per suite. The build lists them once the program is linked, beside other build steps
  # (listing some fifty programs when CTest starts took it seconds before the first test); CTest lists a
  # program again only if its list is older than the program.
  # Suites matching `sanitized_unless` stay in the plain run; with it empty, every suite does. The cases
  # `plain_cases` names (joined by ':') stay in it as tests of their own.
  set(sanitized_unless)
  set(plain_cases)
  if(elsewhere)
    list(TRANSFORM TEKSTUSH_PLAIN_ONLY REPLACE "\\." "\\\\." OUTPUT_VARIABLE escaped)
    list(JOIN escaped "|" sanitized_unless)
    set(sanitized_unless "^(${sanitized_unless})(\\.|$)")
    set(plain_cases ${TEKSTUSH_PLAIN_ONLY})
    list(FILTER plain_cases INCLUDE REGEX "\\.")
    list(JOIN plain_cases ":" plain_cases)
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_suites_include.cmake)
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_suites.cmake)
  add_custom_command(TARGET test_${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "executable=$<TARGET_FILE:test_${name}>" -D "working_dir=${CMAKE_CURRENT_BINARY_DIR}"
            -D "label=${name}" -D "environment=${environment}" -D "ctest_file=${ctest_file}"
            -D "sanitized_unless=${sanitized_unless}" -D "plain_cases=${plain_cases}"
            -P ${CMAKE_SOURCE_DIR}/cmake/TekstushTestSuites.cmake
    VERBATIM)
  file(GENERATE OUTPUT ${include_file} CONTENT "set(executable [==[$<TARGET_FILE:test_${name}>]==])
if(NOT EXISTS \"\${executable}\")
  add_test(test_${name}_NOT_BUILT test_${name}_NOT_BUILT)
elseif(NOT EXISTS [==[${ctest_file}]==] OR NOT [==[${ctest_file}]==] IS_NEWER_THAN \"\${executable}\" OR
       NOT [==[${ctest_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
  include([==[${CMAKE_SOURCE_DIR}/cmake/TekstushTestSuites.cmake]==])
  tekstush_register_suites(\"\${executable}\" [==[${CMAKE_CURRENT_BINARY_DIR}]==] ${name} \"${environment}\"
                           [==[${ctest_file}]==] [==[${sanitized_unless}]==] [==[${plain_cases}]==])
endif()
if(EXISTS [==[${ctest_file}]==])
  include([==[${ctest_file}]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  tekstush_test_costs()
endfunction()

# The known costs of long tests, once after every test program of the folder.
function(tekstush_test_costs)
  set(costs ${CMAKE_SOURCE_DIR}/cmake/TekstushTestCosts.cmake)
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(REMOVE_ITEM includes ${costs})
  list(APPEND includes ${costs})
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${includes})
endfunction()


# Whether `target` compiles against Qt Widgets: it links Qt6::Widgets itself or through the public
# side of a library it links. The answer goes into `out`.
function(tekstush_uses_qt_widgets target out)
  get_property(known GLOBAL PROPERTY TEKSTUSH_QT_WIDGETS_${target} SET)
  if(known)
    get_property(answer GLOBAL PROPERTY TEKSTUSH_QT_WIDGETS_${target})
    set(${out} ${answer} PARENT_SCOPE)
    return()
  endif()
  set(answer OFF)
  get_target_property(type ${target} TYPE)
  set(links)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} LINK_LIBRARIES)
  endif()
  get_target_property(public ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS links public)
    # A private dependency of a static library ($<LINK_ONLY:...>) brings no compile flags.
    if(lib MATCHES "^\\$<" OR NOT TARGET ${lib})
      continue()
    endif()
    get_target_property(aliased ${lib} ALIASED_TARGET)
    if(aliased)
      set(lib ${aliased})
    endif()
    if(lib STREQUAL "Qt6::Widgets")
      set(answer ON)
    else()
      get_target_property(imported ${lib} IMPORTED)
      if(NOT imported)
        tekstush_uses_qt_widgets(${lib} answer)
      endif()
    endif()
    if(answer)
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY TEKSTUSH_QT_WIDGETS_${target} ${answer})
  set(${out} ${answer} PARENT_SCOPE)
endfunction()

function(tekstush_targets_in dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    tekstush_targets_in(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every target on Qt Widgets reuses the `qt` copy, and its tests the `qt_test` one (clang only).
function(tekstush_precompile_qt_headers)
  if(NOT TEKSTUSH_CLANG_PCH MATCHES "qt" OR NOT TARGET Qt6::Widgets)
    return()
  endif()
  tekstush_targets_in(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR target MATCHES "_pch$")
      continue()
    endif()
    tekstush_uses_qt_widgets(${target} widgets)
    if(NOT widgets)
      continue()
    endif()
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(reused MATCHES "test_pch$")
      tekstush_shared_pch(qt_test)
      set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM tekstush_qt_test_pch)
      add_dependencies(${target} tekstush_qt_test_pch)
    elseif(NOT reused)
      get_target_property(own ${target} PRECOMPILE_HEADERS)
      get_target_property(optimised ${target} TEKSTUSH_OPTIMISED)
      set(kind qt)
      if(optimised)
        set(kind qt_optimised)
      endif()
      if(NOT own)
        tekstush_shared_pch(${kind})
        target_compile_options(${target} PRIVATE -fPIC)
        target_precompile_headers(${target} REUSE_FROM tekstush_${kind}_pch)
      endif()
    endif()
  endforeach()
endfunction()
