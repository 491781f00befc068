# `cpack -G ZIP` gives langselect-<version>-win64.zip, the version being the
# one of the program's version block, holding the release layout at its top
# and the built langselect.exe byte for byte.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/package_layout.cmake)

file(STRINGS ${SOURCE_DIR}/resources/version.h version_line
    REGEX "^#define LANGSELECT_VERSION_TEXT \"[0-9.]+\"")
string(REGEX MATCH "\"([0-9.]+)\"" _ "${version_line}")
set(version ${CMAKE_MATCH_1})
if(NOT version)
    message(FATAL_ERROR "No LANGSELECT_VERSION_TEXT in resources/version.h")
endif()

set(out ${WORK_DIR}/out)
set(unpacked ${WORK_DIR}/unpacked)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${out} ${unpacked})
package_run("cpack -G ZIP" ${CMAKE_COMMAND} -E chdir ${BUILD_DIR}
    ${CPACK} -G ZIP -C "${CONFIG}" -B ${out})

file(GLOB archives RELATIVE ${out} ${out}/*.zip)
if(NOT archives STREQUAL "langselect-${version}-win64.zip")
    message(FATAL_ERROR "cpack made '${archives}', not langselect-${version}-win64.zip")
endif()
package_run("Unpacking the archive" ${CMAKE_COMMAND} -E chdir ${unpacked}
    ${CMAKE_COMMAND} -E tar xf ${out}/${archives})

package_check_layout(${unpacked} "The archive ${archives}")
package_check_program(${unpacked}/bin/langselect.exe "The archive ${archives}")
