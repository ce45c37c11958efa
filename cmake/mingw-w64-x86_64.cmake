# SPDX-License-Identifier: MIT
# Cross-builds KORVEL for 64-bit Windows on Linux with mingw-w64 (Debian's
# g++-mingw-w64-x86-64-posix) and runs what it built, tests included, under
# wine. Used as: cmake -S . -B build-windows
#   -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORVEL_MINGW x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${KORVEL_MINGW}-gcc-posix ${KORVEL_MINGW}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KORVEL_MINGW}-g++-posix ${KORVEL_MINGW}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KORVEL_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVEL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs, and anything else the build runs, run under wine.
find_program(KORVEL_WINE NAMES wine wine64)
if(KORVEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVEL_WINE})
endif()
