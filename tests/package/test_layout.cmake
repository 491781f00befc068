# `cmake --install` of the build into an empty prefix lays out exactly the
# release: the program, the support library's public headers, the static
# library with its CMake package and toolchain file, and the documentation,
# whose links lead only to files and headings the installation holds.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/package_layout.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${prefix})
package_install(${prefix})

package_check_layout(${prefix} "The installation")
package_check_program(${prefix}/bin/langselect.exe "The installation")
package_check_links(${prefix} "The installation")
