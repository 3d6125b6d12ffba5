# Run as a script: cmake -DROOT=<source dir> -P check_includes.cmake
# Each layer of src/ includes only what lies below it. Core and the Platform interfaces see no toolkit, no
# window system and no POSIX; the windows (UI) use Qt but reach the window system only through the Platform
# interfaces; the delegate is plain C++; only the Linux layer talks to X11, D-Bus and the libraries behind
# them, and only it and the composition root to the process's POSIX side.
cmake_minimum_required(VERSION 3.25)

set(include "^[ \t]*#[ \t]*include[ \t]*")
set(qt "${include}[<\"](Q[A-Za-z]+|Qt[A-Za-z]*/)")
set(system "${include}[<\"](xcb/|X11/|xkbcommon/|atspi|at-spi|dbus/|glib|gio/|hunspell|tesseract/|leptonica/|ZXing/|systemd/|libevdev|curl/|archive)")
# POSIX and Linux: processes, threads, descriptors, signals, users.
set(posix "${include}<((unistd|fcntl|pthread|spawn|poll|pwd|grp|dirent|dlfcn|signal|termios|sched|syslog|semaphore|wait|netdb|mqueue|aio|ftw|utmp|libgen|ifaddrs)\\.h|(sys|linux|asm|netinet|arpa)/)")
set(linux "${include}\"Platform/Linux/")
set(ui "${include}\"UI/")
set(app "${include}\"App/")
# Qt's doors to the window system under it.
set(native "QNativeInterface|QX11Application|qpa/")

# The kit's own doors to the system: atomic files (a file created 0600, fsync) and named threads, which
# the standard library cannot do.
set(posix_allowed src/Core/Foundation/Files.cpp src/Core/Foundation/Queue.cpp)
# Runs the user's commands itself until a process runner of the platform layer takes that over.
list(APPEND posix_allowed src/Core/Panel/CustomActionRunner.cpp)
# The process's own plumbing beside the delegate: main(), the quit on a signal, the single-instance lock.
set(process src/App/main.cpp src/App/SignalQuit.cpp src/App/SignalQuit.h src/App/SingleInstance.cpp
            src/App/SingleInstance.h)

# The layer of a file under src/ and the patterns it may not include.
function(rules_of rel out)
  if(rel MATCHES "^src/Platform/Linux/")
    set(${out} "" PARENT_SCOPE)
  elseif(rel MATCHES "^src/(Core|Platform)/")
    set(${out} qt system posix linux ui app PARENT_SCOPE)
  elseif(rel MATCHES "^src/UI/")
    set(${out} system posix linux app native PARENT_SCOPE)
  elseif(rel MATCHES "^src/App/Linux/" OR rel IN_LIST process)
    set(${out} system native PARENT_SCOPE)
  elseif(rel MATCHES "^src/App/")
    set(${out} qt system posix linux ui PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files ${ROOT}/src/*.h ${ROOT}/src/*.cpp)
set(bad)
foreach(f IN LISTS files)
  file(RELATIVE_PATH rel ${ROOT} ${f})
  rules_of(${rel} rules)
  if(NOT rules)
    continue()
  endif()
  file(STRINGS ${f} lines REGEX "#[ \t]*include")
  foreach(rule IN LISTS rules)
    if(rule STREQUAL "native")
      file(STRINGS ${f} uses REGEX "${native}")
      foreach(use IN LISTS uses)
        # A line with a semicolon comes as pieces.
        if(use MATCHES "${native}")
          list(APPEND bad "${rel} reaches the window system through Qt: ${use}")
        endif()
      endforeach()
    elseif(NOT (rule STREQUAL "posix" AND rel IN_LIST posix_allowed))
      foreach(line IN LISTS lines)
        if(line MATCHES "${${rule}}")
          list(APPEND bad "${rel}: ${line}")
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()

# The windows' libraries link no platform implementation either.
file(GLOB_RECURSE lists ${ROOT}/src/UI/*/CMakeLists.txt)
foreach(list IN LISTS lists)
  file(RELATIVE_PATH rel ${ROOT} ${list})
  file(STRINGS ${list} lines REGEX "Platform::Linux|PkgConfig::")
  foreach(line IN LISTS lines)
    list(APPEND bad "${rel} links a platform library: ${line}")
  endforeach()
endforeach()

if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "Includes across the layers:\n${text}")
endif()
