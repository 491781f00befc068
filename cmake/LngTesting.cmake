# Declaring the test programs.
#
#   lng_add_gtest(<target> SOURCES <files...> [LIBRARIES <libs...>])
#       A GoogleTest program (static, linked with GTest::gtest_main unless
#       LIBRARIES names GTest::gtest itself).  Compile options stay on the
#       target.
#
#   lng_discover_gtests(<target> [PREFIX <name prefix>] [FILTER <gtest filter>]
#                       [WINE_UI] [SERIAL] [LOCALES] [LABELS <labels...>])
#       Registers the program's tests with CTest, one CTest test per
#       GoogleTest test (rows of TEST_P tables included).
#         Every test requires the fixture lng_wine (the private prefix and its
#         server); WINE_UI also requires lng_display (the virtual screen).
#         SERIAL: the test changes machine-wide values or the per-user key as
#         a whole: RUN_SERIAL and RESOURCE_LOCK langselect_shared_registry.
#         LOCALES: registered again under the German and Japanese locales,
#         named <locale>.<prefix><test> and labelled locale:de_DE / locale:ja_JP.
# The fixtures themselves are declared in tests/CMakeLists.txt.
include(GoogleTest)

set(LNG_TEST_LOCALES de_DE ja_JP)

function(lng_add_gtest target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
    add_executable(${target} ${arg_SOURCES})
    if(NOT "GTest::gtest" IN_LIST arg_LIBRARIES)
        list(APPEND arg_LIBRARIES GTest::gtest_main)
    endif()
    target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
    if(MINGW)
        target_compile_options(${target} PRIVATE -Wall -Wextra)
        target_link_options(${target} PRIVATE -static)
    endif()
endfunction()

function(lng_discover_gtests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "WINE_UI;SERIAL;LOCALES" "PREFIX;FILTER" "LABELS")
    set(fixtures lng_wine)
    if(arg_WINE_UI)
        list(APPEND fixtures lng_display)
    endif()
    set(properties FIXTURES_REQUIRED "${fixtures}")
    if(arg_SERIAL)
        list(APPEND properties RUN_SERIAL TRUE RESOURCE_LOCK langselect_shared_registry)
    endif()
    set(filter)
    if(arg_FILTER)
        set(filter TEST_FILTER ${arg_FILTER})
    endif()
    gtest_discover_tests(${target} TEST_PREFIX "${arg_PREFIX}" ${filter}
        DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ${properties} LABELS "${arg_LABELS}")
    if(arg_LOCALES)
        foreach(locale ${LNG_TEST_LOCALES})
            gtest_discover_tests(${target} TEST_PREFIX "${locale}.${arg_PREFIX}" ${filter}
                DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                PROPERTIES ${properties}
                    LABELS "${arg_LABELS};locale:${locale}"
                    ENVIRONMENT "LANG=${locale}.UTF-8;LC_ALL=${locale}.UTF-8")
        endforeach()
    endif()
endfunction()
