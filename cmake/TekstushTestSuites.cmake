# Run by the build after a test program is linked (`cmake -D executable=... -P`), or included by CTest when that
# list is older than the program (see tekstush_test): lists a test program's suites and writes one test per
# suite into `ctest_file`. A process per case costs more processor time in the loader and in
# CTest than most cases themselves; the cases of a suite share a process, and a failing one is named in
# the suite's output. A suite that skipped a case and failed none shows as skipped (tests/TestMain.cpp).
# With `sanitized_unless` given, a suite that does not match it is labelled `sanitized` (see tekstush_test), and
# each of its cases `plain_cases` names (joined by ':') is a test of its own with the program's label.
function(tekstush_register_suites executable working_dir label environment ctest_file sanitized_unless plain_cases)
  # One NAME=VALUE at most: the tests' own, so that the program lists its cases as it runs them. CTest
  # itself keeps its environment.
  set(name)
  if(environment MATCHES "^([^=]+)=(.*)$")
    set(name "${CMAKE_MATCH_1}")
    set(value "${CMAKE_MATCH_2}")
    if(DEFINED ENV{${name}})
      set(saved "$ENV{${name}}")
    endif()
    set(ENV{${name}} "${value}")
  endif()
  execute_process(
    COMMAND "${executable}" --gtest_list_tests
    WORKING_DIRECTORY "${working_dir}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result)
  if(name AND DEFINED saved)
    set(ENV{${name}} "${saved}")
  elseif(name)
    unset(ENV{${name}})
  endif()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Could not list the tests of ${executable} (${result}):\n${listing}")
  endif()

  string(REPLACE ":" ";" plain_cases "${plain_cases}")
  set(script "")
  # One test: its name, what it runs of the program, its label.
  macro(add_one test filter test_label)
    string(APPEND script "add_test([==[${test}]==] [==[${executable}]==] [==[--gtest_filter=${filter}]==])\n"
                         "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${working_dir}]==] "
                         "LABELS [==[${test_label}]==] SKIP_RETURN_CODE 77)\n")
    if(environment)
      string(APPEND script "set_tests_properties([==[${test}]==] PROPERTIES ENVIRONMENT [==[${environment}]==])\n")
    endif()
    if("${test}" MATCHES "^DISABLED_")
      string(APPEND script "set_tests_properties([==[${test}]==] PROPERTIES DISABLED TRUE)\n")
    endif()
  endmacro()
  set(sanitized OFF)
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Suites start at the margin and end in '.', their cases are indented.
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( *#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      set(sanitized OFF)
      if(sanitized_unless AND NOT suite MATCHES "${sanitized_unless}")
        set(sanitized ON)
        add_one("${suite}" "${suite}.*" sanitized)
      else()
        add_one("${suite}" "${suite}.*" "${label}")
      endif()
    elseif(sanitized AND line MATCHES "^  ([A-Za-z0-9_/]+)")
      set(case "${suite}.${CMAKE_MATCH_1}")
      list(FIND plain_cases "${case}" at)
      if(at GREATER -1)
        add_one("${case}" "${case}" "${label}")
      endif()
    endif()
  endforeach()
  file(WRITE "${ctest_file}" "${script}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tekstush_register_suites("${executable}" "${working_dir}" "${label}" "${environment}" "${ctest_file}"
                           "${sanitized_unless}" "${plain_cases}")
endif()
