# Run as a script: cmake -DROOT=<source dir> -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE files ${ROOT}/src/Core/*.h ${ROOT}/src/Core/*.cpp ${ROOT}/src/Platform/*.h ${ROOT}/src/Platform/*.cpp)
set(forbidden "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]+|Qt[A-Za-z]*/|xcb/|X11/|xkbcommon/|atspi|at-spi|dbus/|glib|gio/|hunspell|tesseract/|leptonica/|ZXing/|systemd/|libevdev|curl/|archive)")
# POSIX and Linux: processes, threads, descriptors, signals, users. Core gets the machine through the
# Platform interfaces instead.
set(posix "^[ \t]*#[ \t]*include[ \t]*<((unistd|fcntl|pthread|spawn|poll|pwd|grp|dirent|dlfcn|signal|termios|sched|syslog|semaphore|wait|netdb|mqueue|aio|ftw|utmp|libgen|ifaddrs)\\.h|(sys|linux|asm|netinet|arpa)/)")
# The kit's own doors to the system: atomic files (a file created 0600, fsync) and named threads, which
# the standard library cannot do.
set(posix_allowed src/Core/Foundation/Files.cpp src/Core/Foundation/Queue.cpp)
# Runs the user's commands itself until a process runner of the platform layer takes that over.
list(APPEND posix_allowed src/Core/Panel/CustomActionRunner.cpp)
set(bad)
foreach(f IN LISTS files)
  if(f MATCHES "/src/Platform/Linux/")
    continue()
  endif()
  file(RELATIVE_PATH rel ${ROOT} ${f})
  file(STRINGS ${f} lines REGEX "#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "${forbidden}")
      list(APPEND bad "${rel}: ${line}")
    elseif(line MATCHES "${posix}" AND NOT rel IN_LIST posix_allowed)
      list(APPEND bad "${rel}: ${line}")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "Platform headers outside src/Platform/Linux:\n${text}")
endif()
