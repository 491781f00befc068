# The tests' Wine prefix as the tests expect to find it: what an earlier run
# that crashed or was killed can have left there (its tests put things back
# only when they end) is cleared before any test reads it:
#
#   HKLM\SOFTWARE\KAVLO\Language   the family values deflanguage, QueltoTitle
#   HKLM\SOFTWARE\Policies\KAVLO   the family's policy values
#   HKCU\SOFTWARE\KAVLO            the tests' per-user values
#   the prefix's temp folders      the tests' installation folders (lngtest-*)
#
# What cannot be cleared is named, and the set-up fails.  Installed products
# are the installer tests' own: they uninstall strays first.
#
#   cmake -DWINE_RUN=scripts/wine-run.sh -DPREFIX=<build>/wineprefix -P known_state.cmake
cmake_minimum_required(VERSION 3.25)

set(family_values "HKLM\\SOFTWARE\\KAVLO\\Language" deflanguage QueltoTitle)
set(whole_keys "HKLM\\SOFTWARE\\Policies\\KAVLO" "HKCU\\SOFTWARE\\KAVLO")

# Runs Wine's reg.exe with `ARGN`; sets <var>_result and <var>_output.  The
# output goes to a file, so that a server started on the run's account, which
# keeps its output open, cannot hold the set-up.
function(run_reg var)
    set(file ${PREFIX}.known_state.out)
    execute_process(COMMAND sh ${WINE_RUN} ${PREFIX} reg ${ARGN} RESULT_VARIABLE result
        INPUT_FILE /dev/null OUTPUT_FILE ${file} ERROR_FILE ${file} TIMEOUT 60)
    file(READ ${file} output)
    file(REMOVE ${file})
    set(${var}_result "${result}" PARENT_SCOPE)
    set(${var}_output "${output}" PARENT_SCOPE)
endfunction()

# Deletes what `ARGN` names to reg.exe (a key, or a key and /v value),
# reported as `name`, and adds it to `left` when it is still there.
function(clear name)
    run_reg(deleted delete ${ARGN} /f)
    if(deleted_result EQUAL 0)
        message(STATUS "Cleared ${name}, left by an earlier run")
    endif()
    run_reg(found query ${ARGN})
    if(found_result EQUAL 0)
        set(left "${left}  ${name}: ${deleted_output}\n" PARENT_SCOPE)
    endif()
endfunction()

set(left "")
list(POP_FRONT family_values values_key)
foreach(value IN LISTS family_values)
    clear("${values_key}\\${value}" ${values_key} /v ${value})
endforeach()
foreach(key IN LISTS whole_keys)
    clear("${key}" ${key})
endforeach()

file(GLOB folders LIST_DIRECTORIES true ${PREFIX}/drive_c/users/*/Temp/lngtest-*)
if(folders)
    list(LENGTH folders count)
    message(STATUS "Removing ${count} installation folders left by an earlier run")
    file(REMOVE_RECURSE ${folders})
endif()
file(GLOB folders LIST_DIRECTORIES true ${PREFIX}/drive_c/users/*/Temp/lngtest-*)
foreach(folder IN LISTS folders)
    string(APPEND left "  ${folder}\n")
endforeach()

if(left)
    message(FATAL_ERROR "An earlier run left in the Wine prefix ${PREFIX} what cannot be "
        "cleared, and the tests would read it:\n${left}Remove the prefix to start afresh.")
endif()
