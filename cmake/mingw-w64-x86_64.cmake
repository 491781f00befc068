# The project's toolchain: the cross-build the package ships
# (mingw-w64-x86_64-compilers.cmake), and Wine to run the test programs.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64-compilers.cmake)

# Test programs run under Wine in a prefix private to this build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
