# Resource-only language pack DLLs: no code, no imports, no entry point, only a
# version block whose translation names a language.  Used by the test
# fixtures, the demo and the benchmark.
#
#   lng_add_pack_dll(<name> OUTPUT_DIRECTORY <dir> OUTPUT_VARIABLE <var>
#                    [LANGUAGE <0xNNNN>] [SECOND_LANGUAGE <0xNNNN>]
#                    [NO_TRANSLATION] [SHORT_TRANSLATION] [DESCRIPTION <text>]
#                    [RCDATA <file>])
#
# Writes <dir>/<name>.dll and sets <var> to its path; the caller lists it in a
# custom target.  SHORT_TRANSLATION builds a pack whose translation value is
# 2 bytes, shorter than one entry (LANGUAGE is ignored then).  RCDATA adds
# the file's bytes as a resource of their own, laid out before the version
# block, as a real pack's strings and bitmaps are.  A pack's PE
# time stamp is SOURCE_DATE_EPOCH, as a program's (LngProgram.cmake), and its
# image base the fixed default: mingw's automatic one is a hash of the output
# path, so the same pack built in another folder would differ.
include(${CMAKE_CURRENT_LIST_DIR}/LngProgram.cmake)
set(LNG_PACK_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tools/packs)

function(lng_add_pack_dll name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_TRANSLATION;SHORT_TRANSLATION"
        "OUTPUT_DIRECTORY;OUTPUT_VARIABLE;LANGUAGE;SECOND_LANGUAGE;DESCRIPTION;RCDATA" "")
    if(NOT arg_OUTPUT_DIRECTORY OR NOT arg_OUTPUT_VARIABLE)
        message(FATAL_ERROR "lng_add_pack_dll(${name}): OUTPUT_DIRECTORY and OUTPUT_VARIABLE are needed")
    endif()
    set(definitions)
    if(arg_SHORT_TRANSLATION)
        set(source ${LNG_PACK_SOURCES}/short_translation.rc)
    else()
        if(NOT arg_LANGUAGE)
            message(FATAL_ERROR "lng_add_pack_dll(${name}): LANGUAGE is needed")
        endif()
        set(source ${LNG_PACK_SOURCES}/pack.rc)
        list(APPEND definitions -DLANGID_HEX=${arg_LANGUAGE})
        if(arg_SECOND_LANGUAGE)
            list(APPEND definitions -DLANGID2_HEX=${arg_SECOND_LANGUAGE})
        endif()
        if(arg_NO_TRANSLATION)
            list(APPEND definitions -DNO_TRANSLATION)
        endif()
        if(arg_DESCRIPTION)
            list(APPEND definitions "-DPACK_DESCRIPTION=\\\"${arg_DESCRIPTION}\\\"")
        endif()
        if(arg_RCDATA)
            list(APPEND definitions "-DPACK_RCDATA=\\\"${arg_RCDATA}\\\"")
        endif()
    endif()
    set(object ${arg_OUTPUT_DIRECTORY}/${name}.o)
    set(library ${arg_OUTPUT_DIRECTORY}/${name}.dll)
    add_custom_command(
        OUTPUT ${library}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${arg_OUTPUT_DIRECTORY}
        COMMAND ${CMAKE_RC_COMPILER} ${definitions} ${source} -O coff -o ${object}
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${LNG_SOURCE_DATE_EPOCH}
            ${CMAKE_C_COMPILER} -shared -nostdlib -s -Wl,-e,0 -Wl,--disable-auto-image-base
            ${object} -o ${library}
        DEPENDS ${source} ${arg_RCDATA}
        COMMENT "Language pack ${name}.dll"
        VERBATIM)
    set(${arg_OUTPUT_VARIABLE} ${library} PARENT_SCOPE)
endfunction()
