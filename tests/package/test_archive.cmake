# The archive to publish, as scripts/release.sh made it for the fixture
# lng_release (its first checkout): named langselect-<version>-win64.zip, the
# version being the one of the program's version block; listed in the
# SHA256SUMS beside it with its own hash; holding the release layout at its
# top and the release build's langselect.exe byte for byte.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/package_layout.cmake)

file(STRINGS ${SOURCE_DIR}/resources/version.h version_line
    REGEX "^#define LANGSELECT_VERSION_TEXT \"[0-9.]+\"")
string(REGEX MATCH "\"([0-9.]+)\"" _ "${version_line}")
set(version ${CMAKE_MATCH_1})
if(NOT version)
    message(FATAL_ERROR "No LANGSELECT_VERSION_TEXT in resources/version.h")
endif()
set(name langselect-${version}-win64.zip)

set(out ${RELEASE_WORK}/checkout-out)
file(GLOB archives RELATIVE ${out} ${out}/*.zip)
if(NOT archives STREQUAL name)
    message(FATAL_ERROR "scripts/release.sh made '${archives}' in ${out}, not ${name}")
endif()

file(SHA256 ${out}/${name} hash)
file(STRINGS ${out}/SHA256SUMS sums)
if(NOT "${hash}  ${name}" IN_LIST sums)
    list(JOIN sums "\n" sums)
    message(FATAL_ERROR "${out}/SHA256SUMS does not list ${name} with its hash ${hash}:\n${sums}")
endif()

set(unpacked ${WORK_DIR}/unpacked)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${unpacked})
package_run("Unpacking ${name}" ${CMAKE_COMMAND} -E chdir ${unpacked}
    ${CMAKE_COMMAND} -E tar xf ${out}/${name})

# The release preset builds the Release configuration.
set(CONFIG Release)
set(BUILD_DIR ${RELEASE_WORK}/checkout/build-release)
package_check_layout(${unpacked} "The archive ${name}")
package_check_program(${unpacked}/bin/langselect.exe "The archive ${name}")
package_check_links(${unpacked} "The archive ${name}")
