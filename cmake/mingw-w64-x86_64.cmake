# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix thread model).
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

# Test programs run under Wine in a prefix private to this build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
