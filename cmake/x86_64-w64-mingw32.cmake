# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64):
#   cmake -S . -B build-win --toolchain cmake/x86_64-w64-mingw32.cmake
# The -posix compilers carry the C++ threads the library and GoogleTest use. Every
# program is linked statically, so an .exe needs only KERNEL32 and msvcrt, which every
# Windows has. Tests and programs of the build run under Wine through tools/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(AKI_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${AKI_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${AKI_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${AKI_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${AKI_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
