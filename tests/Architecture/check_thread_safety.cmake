# Run as a script: cmake -DCXX=<compiler> -DFLAGS=<flags, comma-separated> -DROOT=<source dir> -P check_thread_safety.cmake
# The build's thread-safety flags make a guarded member touched without its mutex an error.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" flags "${FLAGS}")
set(fixture ${ROOT}/tests/fixtures/Architecture/GuardedCounter.cpp)
foreach(breach 0 1)
  execute_process(COMMAND ${CXX} ${flags} -std=c++2b -fsyntax-only -I${ROOT}/src -DBREACH=${breach} ${fixture}
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(breach EQUAL 0 AND NOT result EQUAL 0)
    message(FATAL_ERROR "The guarded fixture does not build:\n${errors}")
  endif()
  if(breach EQUAL 1 AND (result EQUAL 0 OR NOT errors MATCHES "requires holding mutex"))
    message(FATAL_ERROR "A write without its mutex built (${result}):\n${errors}")
  endif()
endforeach()
