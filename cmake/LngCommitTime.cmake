# The time the programs and the release are stamped with, in seconds since
# 1970: SOURCE_DATE_EPOCH from the environment, else the time of the last
# commit, else (a source tree without its history) 0, still the same in
# every build.  A value that is not seconds since 1970 stops.
#   include(cmake/LngCommitTime.cmake)   sets LNG_SOURCE_DATE_EPOCH
#   cmake -P cmake/LngCommitTime.cmake   prints it (scripts/release.sh)
include_guard(GLOBAL)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(LNG_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
    find_package(Git QUIET)
    set(LNG_SOURCE_DATE_EPOCH "")
    if(GIT_EXECUTABLE)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
            WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}
            OUTPUT_VARIABLE LNG_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(LNG_SOURCE_DATE_EPOCH STREQUAL "")
        set(LNG_SOURCE_DATE_EPOCH 0)
    endif()
endif()
if(NOT LNG_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970, not '${LNG_SOURCE_DATE_EPOCH}'")
endif()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${LNG_SOURCE_DATE_EPOCH})
endif()
