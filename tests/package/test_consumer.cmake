# Consumers of the installed package: one written for CMake 3.16, built with
# the package's files taking the path CMake before 3.23 takes (no exported
# file set: the include folder must come from the plain usage requirement);
# and builds for the host system and for another one (neither Windows), which
# must stop at find_package with the package's own message.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/package_layout.cmake)

set(prefix ${WORK_DIR}/prefix)
# The toolchain file the package ships, as a program of the family uses it.
set(toolchain ${prefix}/lib/cmake/langselect/mingw-w64-x86_64.cmake)
set(consumer ${SOURCE_DIR}/tests/package/consumer)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${prefix})
package_install(${prefix})
package_build_type(build_type)

package_run("Configuring the CMake 3.16 consumer against ${prefix}"
    ${CMAKE_COMMAND} -S ${consumer} -B ${WORK_DIR}/old-cmake -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_PREFIX_PATH=${prefix} ${build_type}
    -DLNG_READ_AS_CMAKE_VERSION=3.16.0)
package_run("Building the CMake 3.16 consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/old-cmake)
message(STATUS "The CMake 3.16 consumer builds against the package")

# What a consumer may ask find_package for: a version of this major version
# no newer than the package's, and no component (the package has none).
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
math(EXPR older "${major} - 1")
math(EXPR newer "${major} + 1")
set(asks
    "ok|-DLNG_FIND_VERSION=${major}.0"
    "ok|-DLNG_FIND_VERSION=${VERSION}"
    "refused|-DLNG_FIND_VERSION=${older}.9"
    "refused|-DLNG_FIND_VERSION=${newer}.0"
    "refused|-DLNG_FIND_VERSION=${VERSION}.1"
    "refused|-DLNG_FIND_COMPONENTS=viewer")
set(n 0)
foreach(ask ${asks})
    string(REPLACE "|" ";" ask "${ask}")
    list(GET ask 0 expected)
    list(GET ask 1 option)
    math(EXPR n "${n} + 1")
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${consumer} -B ${WORK_DIR}/ask-${n} -G ${GENERATOR}
            -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_PREFIX_PATH=${prefix} ${build_type}
            ${option}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 240)
    if(expected STREQUAL "ok" AND NOT result EQUAL 0)
        message(FATAL_ERROR "A consumer configured with ${option} (package ${VERSION}) failed:\n"
                            "${output}")
    elseif(expected STREQUAL "refused" AND result EQUAL 0)
        message(FATAL_ERROR "A consumer configured with ${option} found package ${VERSION}, "
                            "which it must refuse")
    endif()
endforeach()
message(STATUS "find_package takes ${major}.0 up to ${VERSION}, and refuses older and newer "
               "major versions, newer versions and components")

# No toolchain: a build for the host, and one for another system that is not
# Windows either (FreeBSD, with this host's compiler).  The C++ compiler is
# the host's own.
set(n 0)
foreach(system "${CMAKE_HOST_SYSTEM_NAME}" FreeBSD)
    math(EXPR n "${n} + 1")
    set(option)
    if(NOT system STREQUAL CMAKE_HOST_SYSTEM_NAME)
        set(option -DCMAKE_SYSTEM_NAME=${system})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${consumer} -B ${WORK_DIR}/native-${n}
            -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} ${option}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 240)
    set(expected "langselect::support is a library for Windows (x86-64), and this build is for "
                 "${system}:")
    string(JOIN "" expected ${expected})
    # CMake wraps the message at blanks.
    string(REGEX REPLACE "[ \n]+" " " flowing "${output}")
    string(FIND "${flowing}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
        message(FATAL_ERROR "A configure of the consumer for ${system} gave ${result} and printed\n"
                            "---\n${output}---\nexpected a failure with the package's message\n"
                            "---\n${expected}...")
    endif()
    message(STATUS "A configure for ${system} stops at find_package with the package's message")
endforeach()
