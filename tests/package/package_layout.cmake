# Shared by the package tests: the exact list of files a release holds, the
# comparison of a folder with it, and the installation of the build.

# Sets `out` to the sorted list of files, relative to the release's top, that
# an installation of this build must hold.  The installer examples are every
# file under packaging/ of the sources, when there is such a folder.
function(package_expected_files out)
    if(CONFIG)
        string(TOLOWER "${CONFIG}" config)
    else()
        set(config noconfig)
    endif()
    set(files
        bin/langselect.exe
        include/langselect/lang_error.h
        include/langselect/lang_settings.h
        include/langselect/lang_sizes.h
        lib/${LIBRARY}
        lib/cmake/langselect/langselectConfig.cmake
        lib/cmake/langselect/langselectConfigVersion.cmake
        lib/cmake/langselect/langselectTargets.cmake
        lib/cmake/langselect/langselectTargets-${config}.cmake
        lib/cmake/langselect/mingw-w64-x86_64.cmake
        share/doc/langselect/README.md
        share/doc/langselect/docs/building.md
        share/doc/langselect/docs/dialog.png
        share/doc/langselect/support/README.md
        share/doc/langselect/tools/bench/README.md)
    if(IS_DIRECTORY ${SOURCE_DIR}/packaging)
        file(GLOB_RECURSE examples LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}/packaging
            ${SOURCE_DIR}/packaging/*)
        foreach(example IN LISTS examples)
            list(APPEND files share/doc/langselect/packaging/${example})
        endforeach()
    endif()
    list(SORT files)
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# Fails unless the files under `top` are exactly the expected list.
function(package_check_layout top what)
    package_expected_files(expected)
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${top} ${top}/*)
    list(SORT found)
    if(NOT found STREQUAL expected)
        set(missing ${expected})
        list(REMOVE_ITEM missing ${found})
        set(extra ${found})
        list(REMOVE_ITEM extra ${expected})
        list(JOIN missing "\n  " missing)
        list(JOIN extra "\n  " extra)
        message(FATAL_ERROR "${what} does not hold the release layout.\n"
                            "Missing:\n  ${missing}\nNot expected:\n  ${extra}")
    endif()
    list(LENGTH found count)
    message(STATUS "${what}: the ${count} expected files")
endfunction()

# Fails unless `file` has the bytes of the built langselect.exe.
function(package_check_program file what)
    file(SHA256 ${BUILD_DIR}/langselect.exe built)
    file(SHA256 ${file} shipped)
    if(NOT built STREQUAL shipped)
        message(FATAL_ERROR "${what}: ${file} is not the built langselect.exe "
                            "(SHA-256 ${shipped}, built ${built})")
    endif()
endfunction()

# Runs a command and fails, showing its output, unless it exits with 0.
function(package_run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
        ERROR_VARIABLE output TIMEOUT 240)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}):\n${output}")
    endif()
endfunction()

# Installs the build into `prefix` (cmake --install, in the build's
# configuration), failing with its output.
function(package_install prefix)
    package_run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
        --config "${CONFIG}")
endfunction()

# Sets `out` to the configure option that builds a consumer in the build's
# configuration; empty when the build names none.
function(package_build_type out)
    set(option)
    if(CONFIG)
        set(option -DCMAKE_BUILD_TYPE=${CONFIG})
    endif()
    set(${out} ${option} PARENT_SCOPE)
endfunction()

# Fails unless every link of every page (*.md) under `top` that points into
# the release, by a relative path, names a file that is there, and a heading
# of that page where it names one (#anchor, spelled as the page's headings
# give it: lower case, blanks as hyphens, other punctuation dropped).  Links
# to the web are not followed.
function(package_check_links top what)
    file(GLOB_RECURSE pages LIST_DIRECTORIES false RELATIVE ${top} ${top}/*.md)
    set(broken)
    set(count 0)
    foreach(page IN LISTS pages)
        package_read_page(${top}/${page} lines)
        get_filename_component(folder ${page} DIRECTORY)
        foreach(line IN LISTS lines)
            string(REGEX MATCHALL "<rb>\\(([^)<> ]+)\\)" links "${line}")
            foreach(link IN LISTS links)
                string(REGEX REPLACE "^<rb>\\((.*)\\)$" "\\1" target "${link}")
                if(target MATCHES "^[a-z]+:")
                    continue()
                endif()
                math(EXPR count "${count} + 1")
                string(REGEX REPLACE "#.*$" "" file "${target}")
                string(REGEX MATCH "#.*$" anchor "${target}")
                if(file STREQUAL "")
                    set(file ${page})
                elseif(folder)
                    cmake_path(SET file NORMALIZE "${folder}/${file}")
                else()
                    cmake_path(SET file NORMALIZE "${file}")
                endif()
                if(NOT EXISTS ${top}/${file})
                    list(APPEND broken "${page}: ${target} (no ${file} in the release)")
                elseif(anchor AND file MATCHES "\\.md$")
                    package_page_anchors(${top}/${file} anchors)
                    if(NOT anchor IN_LIST anchors)
                        list(APPEND broken "${page}: ${target} (no such heading in ${file})")
                    endif()
                endif()
            endforeach()
        endforeach()
    endforeach()
    if(broken)
        list(JOIN broken "\n  " broken)
        message(FATAL_ERROR "${what}: pages link to what the release does not hold:\n  ${broken}")
    endif()
    message(STATUS "${what}: the ${count} links of the pages lead to files and headings it holds")
endfunction()

# Sets `out` to the lines of the page outside its fenced code blocks, with
# ";" "[" "]" written as <sc> <lb> <rb>, so that CMake's lists keep them.
function(package_read_page page out)
    file(READ ${page} text)
    string(REPLACE ";" "<sc>" text "${text}")
    string(REPLACE "[" "<lb>" text "${text}")
    string(REPLACE "]" "<rb>" text "${text}")
    string(REPLACE "\n" ";" all "${text}")
    set(lines)
    set(fenced FALSE)
    foreach(line IN LISTS all)
        if(line MATCHES "^```")
            if(fenced)
                set(fenced FALSE)
            else()
                set(fenced TRUE)
            endif()
        elseif(NOT fenced)
            list(APPEND lines "${line}")
        endif()
    endforeach()
    set(${out} ${lines} PARENT_SCOPE)
endfunction()

# Sets `out` to the page's headings as links name them (#heading-text).
function(package_page_anchors page out)
    package_read_page(${page} lines)
    set(anchors)
    foreach(line IN LISTS lines)
        if(line MATCHES "^#+ (.*)$")
            string(TOLOWER "${CMAKE_MATCH_1}" slug)
            foreach(mark <sc> <lb> <rb>)
                string(REPLACE "${mark}" "" slug "${slug}")
            endforeach()
            string(REGEX REPLACE "[^a-z0-9 _-]" "" slug "${slug}")
            string(REPLACE " " "-" slug "${slug}")
            list(APPEND anchors "#${slug}")
        endif()
    endforeach()
    set(${out} ${anchors} PARENT_SCOPE)
endfunction()
