# How this project builds its own Windows programs and libraries.
#
#   lng_windows_target(<target> [PRODUCT])
#       The project's compile definitions and warnings, set on the target
#       alone, so that a consumer of the installed support library inherits
#       none of them.  A program or DLL is linked statically, so that it
#       imports only Windows system DLLs; a program's header asks for NX,
#       ASLR with high-entropy addresses (which keeps its relocations) and is
#       terminal-server aware.  PRODUCT: code that ships (the program and its
#       libraries): the stricter warnings, no exceptions, no RTTI.
#
#   LANGSELECT_WARNINGS_AS_ERRORS (cache; the ci and release presets set it)
#       turns every warning of these targets into an error.
#
# Whatever is built, in any folder, carries neither the source nor the build
# folder's path, and a program's time stamp is the one in SOURCE_DATE_EPOCH:
# from the environment at configure time, else the time of the last commit.
# Static libraries are archived without dates or owners.
include_guard(GLOBAL)

option(LANGSELECT_WARNINGS_AS_ERRORS "Treat warnings of the project's own targets as errors" OFF)

set(LNG_DEFINITIONS WIN32_LEAN_AND_MEAN _CRT_SECURE_NO_WARNINGS)
set(LNG_WARNINGS)
set(LNG_PRODUCT_WARNINGS)
set(LNG_PRODUCT_OPTIONS)
if(MINGW)
    # msvcrt's own printf family, as an MSVC build would use; mingw's C99 one
    # costs about 25 KiB.
    list(APPEND LNG_DEFINITIONS __USE_MINGW_ANSI_STDIO=0)
    set(LNG_WARNINGS -Wall -Wextra -pedantic)
    set(LNG_PRODUCT_WARNINGS -Wshadow -Wconversion -Wsign-conversion)
    set(LNG_PRODUCT_OPTIONS -fno-exceptions -fno-rtti)
    set(lng_werror -Werror)
elseif(MSVC)
    set(LNG_WARNINGS /W4)
    set(lng_werror /WX)
endif()

# The commit's time, for the programs' time stamps (and scripts/release.sh's
# archive entries, which take the same value): LNG_SOURCE_DATE_EPOCH.
include(${CMAKE_CURRENT_LIST_DIR}/LngCommitTime.cmake)

if(MINGW)
    # The build folder usually lies inside the source folder; GCC tries the
    # map given last first.
    set(LNG_PATH_OPTIONS -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                         -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
    foreach(lang C CXX)
        set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
        set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
        set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
    endforeach()
endif()

function(lng_windows_target target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "PRODUCT" "" "")
    get_target_property(type ${target} TYPE)
    target_compile_definitions(${target} PRIVATE ${LNG_DEFINITIONS})
    set(options ${LNG_WARNINGS})
    if(arg_PRODUCT)
        list(APPEND options ${LNG_PRODUCT_WARNINGS} ${LNG_PRODUCT_OPTIONS})
    endif()
    if(LANGSELECT_WARNINGS_AS_ERRORS)
        list(APPEND options ${lng_werror})
    endif()
    # Only for C and C++: windres takes none of these.
    target_compile_options(${target} PRIVATE
        "$<$<COMPILE_LANGUAGE:C,CXX>:${options};${LNG_PATH_OPTIONS}>")
    if(NOT MINGW OR NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
        return()
    endif()
    target_link_options(${target} PRIVATE -static)
    # ld takes the time stamp from SOURCE_DATE_EPOCH; the value of the
    # configure run holds whatever the build's environment says.
    set(launcher ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${LNG_SOURCE_DATE_EPOCH})
    set_target_properties(${target} PROPERTIES C_LINKER_LAUNCHER "${launcher}"
                                                CXX_LINKER_LAUNCHER "${launcher}")
    if(type STREQUAL "EXECUTABLE")
        target_link_options(${target} PRIVATE
            -Wl,--nxcompat,--dynamicbase,--high-entropy-va,--tsaware)
    else()
        # mingw's automatic image base for a DLL is a hash of its output path,
        # so the same DLL built in another folder would differ.
        target_link_options(${target} PRIVATE -Wl,--disable-auto-image-base)
    endif()
endfunction()
