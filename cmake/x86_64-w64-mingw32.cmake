# Cross build for 64-bit Windows with Debian's MinGW-w64 (its POSIX thread
# model, for std::thread); the tests run under Wine. SDL2, libpng and zlib
# come from scripts/windows_deps.sh, cross-built from Debian's sources into
# ~/.cache/velmic/mingw (or $VELMIC_MINGW_DEPS):
#   scripts/windows_deps.sh
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_STRIP x86_64-w64-mingw32-strip)

if(DEFINED ENV{VELMIC_MINGW_DEPS})
  set(VELMIC_MINGW_DEPS "$ENV{VELMIC_MINGW_DEPS}")
else()
  set(VELMIC_MINGW_DEPS "$ENV{HOME}/.cache/velmic/mingw")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${VELMIC_MINGW_DEPS}/prefix")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One file a program: the C and C++ runtimes and the threads linked in, no
# DLL to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs the tests, and the tests' discovery, in a prefix of the build's
# own: builds in other folders run their tests beside it undisturbed.
set(CMAKE_CROSSCOMPILING_EMULATOR env "WINEPREFIX=${CMAKE_BINARY_DIR}/wine"
    "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine.sh")
