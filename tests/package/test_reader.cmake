# A program of the family, built against the installed package, reads in an
# installation folder what langselect.exe stored there: nothing at first, then
# after `langselect.exe /res:fra` the extension FRA and the folder's .FRA pack.
# The per-user value the run creates is deleted again, also on failure.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/package_layout.cmake)

string(REPLACE "|" ";" emulator "${EMULATOR}")
set(prefix ${WORK_DIR}/prefix)
# The toolchain file the package ships, as a program of the family uses it.
set(toolchain ${prefix}/lib/cmake/langselect/mingw-w64-x86_64.cmake)
set(reader_build ${WORK_DIR}/reader-build)
set(installation ${WORK_DIR}/installation)
set(stem family)
set(settings_key "HKCU\\SOFTWARE\\KAVLO\\Language")
set(created_key "")

# Deletes the per-user value named by the key langselect.exe wrote, if any.
function(clean_up)
    if(created_key)
        # To files, as run_windows does (below), and not judged.
        execute_process(COMMAND ${emulator} reg delete ${settings_key} /v ${created_key} /f
            RESULT_VARIABLE result INPUT_FILE /dev/null OUTPUT_FILE ${WORK_DIR}/clean_up.out
            ERROR_FILE ${WORK_DIR}/clean_up.out TIMEOUT 60)
    endif()
endfunction()

function(fail)
    clean_up()
    string(JOIN "" text ${ARGN})
    message(FATAL_ERROR "${text}")
endfunction()

# Runs a Windows program under Wine; sets <var>_output (line ends as \n),
# <var>_errors (what it, Wine or the emulator script wrote to the error
# output) and <var>_result.
#
# The output goes to files, not pipes, so that only the program's end is
# waited for: when a run starts the prefix's server (it was not running, or
# was going), the server and Wine's services inherit the run's error output
# and keep it open for as long as the prefix is busy, long after the program
# ended.  A pipe would then not close while the rest of the suite runs.
#
# `wine program.exe` starts the program through Wine's start.exe, which
# exits with 1 and says "ShellExecuteEx failed" on the error output when the
# start itself fails: under load Wine now and then refuses a start with
# ERROR_INTERNAL_ERROR before the program runs at all.  Such a start is tried
# again, at most three times in all.
function(run_windows var)
    set(out ${WORK_DIR}/${var}.out)
    set(err ${WORK_DIR}/${var}.err)
    foreach(attempt 1 2 3)
        execute_process(COMMAND ${emulator} ${ARGN} RESULT_VARIABLE result
            INPUT_FILE /dev/null OUTPUT_FILE ${out} ERROR_FILE ${err} TIMEOUT 60)
        file(READ ${out} output)
        file(READ ${err} errors)
        if(NOT (result EQUAL 1 AND errors MATCHES "ShellExecuteEx failed"))
            break()
        endif()
    endforeach()
    string(REPLACE "\r\n" "\n" output "${output}")
    string(REPLACE "\r\n" "\n" errors "${errors}")
    set(${var}_output "${output}" PARENT_SCOPE)
    set(${var}_errors "${errors}" PARENT_SCOPE)
    set(${var}_result "${result}" PARENT_SCOPE)
    if(result MATCHES "timeout")
        fail("${ARGN} did not end within 60 s (a window waiting for an answer?)\n${output}${errors}")
    endif()
endfunction()

# Fails unless reader.exe exits with `expected_result` and prints one of the
# texts given.
function(expect_reader what expected_result)
    run_windows(reader ${installation}/reader.exe)
    if(NOT reader_result STREQUAL expected_result OR NOT reader_output IN_LIST ARGN)
        list(JOIN ARGN "---\nor\n---\n" expected)
        fail("${what}: reader.exe gave exit code ${reader_result} and printed\n"
             "---\n${reader_output}---\nand on its error output\n---\n${reader_errors}---\n"
             "expected exit code ${expected_result} and\n---\n${expected}---")
    endif()
    message(STATUS "${what}: reader.exe printed\n${reader_output}")
endfunction()

# The release, and the reader built against it with the same toolchain.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${prefix} ${installation})
package_install(${prefix})
package_build_type(build_type)
package_run("Configuring examples/reader against ${prefix}"
    ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/reader -B ${reader_build} -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_PREFIX_PATH=${prefix} ${build_type})
file(STRINGS ${reader_build}/CMakeCache.txt found_package REGEX "^langselect_DIR:")
if(NOT found_package STREQUAL "langselect_DIR:PATH=${prefix}/lib/cmake/langselect")
    fail("examples/reader found the package elsewhere: ${found_package}")
endif()
package_run("Building examples/reader" ${CMAKE_COMMAND} --build ${reader_build})

# The installation folder: both programs, an empty guide file, two packs.
file(COPY ${prefix}/bin/langselect.exe ${reader_build}/reader.exe DESTINATION ${installation})
file(TOUCH ${installation}/${stem}.lng)
file(COPY_FILE ${FIXTURES}/de.dll ${installation}/${stem}.DEU)
file(COPY_FILE ${FIXTURES}/fr.dll ${installation}/${stem}.FRA)

run_windows(winepath winepath -w ${installation})
string(STRIP "${winepath_output}" folder)
set(result ${winepath_result})
if(NOT result EQUAL 0 OR NOT folder MATCHES "^[A-Za-z]:\\\\")
    fail("winepath gave no Windows path for ${installation}: '${folder}' (${result})")
endif()

# Nothing stored: the per-user key may be missing, or (when other programs of
# the family stored something) there, but this guide file holds no key yet.
set(nothing_stored "Nothing is stored for this installation.\n")
set(no_key "Nothing is stored for this installation: its guide file holds no key (0x80004005).\n")
expect_reader("Before any choice" 0 "${nothing_stored}" "${no_key}")

run_windows(langselect ${installation}/langselect.exe /res:fra)
file(READ ${installation}/${stem}.lng created_key)
if(NOT created_key MATCHES "^{[0-9A-F-]+}$")
    set(created_key "")
endif()
if(NOT langselect_result EQUAL 0)
    fail("langselect.exe /res:fra exited with ${langselect_result}; error output:\n"
         "${langselect_errors}")
endif()
if(NOT created_key)
    fail("langselect.exe /res:fra wrote no GUID into ${stem}.lng")
endif()

expect_reader("After /res:fra" 0 "Stored extension: FRA\nLanguage pack: ${folder}\\${stem}.FRA\n")

# A stored pack that is not there: the reporter's code 9 text, with the path.
file(REMOVE ${installation}/${stem}.FRA)
run_windows(reader ${installation}/reader.exe)
set(expected "error 9: Failed to load resource file: ${folder}\\${stem}.FRA\nCurrent module:")
string(FIND "${reader_output}" "${expected}" at)
if(NOT reader_result EQUAL 1 OR NOT at EQUAL 0)
    fail("With the FRA pack gone, reader.exe gave exit code ${reader_result} and printed\n"
         "---\n${reader_output}---\nand on its error output\n---\n${reader_errors}---\n"
         "expected exit code 1 and a text starting\n---\n${expected}")
endif()

clean_up()
expect_reader("After deleting the stored value" 0 "${nothing_stored}")
