# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix thread model):
# the compilers and where to look for libraries and headers.  The package
# ships this file as lib/cmake/langselect/mingw-w64-x86_64.cmake, the
# toolchain file a program of the family builds against the package with;
# the project's own toolchain file (mingw-w64-x86_64.cmake here) reads it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LANGSELECT_TARGET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LANGSELECT_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LANGSELECT_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${LANGSELECT_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LANGSELECT_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
