# Run by ctest before the tests (a directory's TEST_INCLUDE_FILES): lists a test program's cases and adds one test
# per suite, named <program>.<suite>, that runs the suite's cases in one process. The cases of a suite share what
# their program sets up once (the X display, the GL engine), which costs more than most cases themselves.
#
# Expects SUITE_PROGRAM (the executable), SUITE_NAME (its target name), SUITE_DIR (the working folder),
# SUITE_LABEL and SUITE_TIMEOUT.
cmake_policy(PUSH)
cmake_policy(SET CMP0057 NEW)
if(NOT EXISTS "${SUITE_PROGRAM}")
    add_test("${SUITE_NAME}.NOT_BUILT" "${SUITE_NAME}_NOT_BUILT")
    cmake_policy(POP)
    return()
endif()
execute_process(COMMAND "${SUITE_PROGRAM}" --gtest_list_tests WORKING_DIRECTORY "${SUITE_DIR}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_error RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
    # A program that cannot list its cases shows as one failing test rather than as none.
    add_test("${SUITE_NAME}.LISTING" "${SUITE_PROGRAM}" --gtest_list_tests)
    set_tests_properties("${SUITE_NAME}.LISTING" PROPERTIES LABELS "${SUITE_LABEL}" WORKING_DIRECTORY "${SUITE_DIR}")
    cmake_policy(POP)
    return()
endif()
# A suite's line is its name and a dot, alone or followed by its type parameter ("Suite/0.  # TypeParam = ...");
# the cases below it are indented.
string(REGEX MATCHALL "\n[^ \n]+\\.(\n|  #)" lines "\n${listing}")
set(seen "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\n([^ \n]+)\\..*$" "\\1" suite "${line}")
    if(suite IN_LIST seen)
        continue()
    endif()
    list(APPEND seen "${suite}")
    set(name "${SUITE_NAME}.${suite}")
    add_test("${name}" "${SUITE_PROGRAM}" "--gtest_filter=${suite}.*" --gtest_also_run_disabled_tests)
    # A home and XDG folders of the suite's own: the studio's code keeps documents, settings and caches there (a
    # new project's assets resolve against the documents folder), and a test leaves the caller's own untouched.
    set(home "${SUITE_DIR}/test-homes/${name}")
    file(MAKE_DIRECTORY "${home}")
    set_tests_properties("${name}" PROPERTIES LABELS "${SUITE_LABEL}" TIMEOUT "${SUITE_TIMEOUT}"
        WORKING_DIRECTORY "${SUITE_DIR}" ENVIRONMENT
        "HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_CACHE_HOME=${home}/.cache;XDG_DATA_HOME=${home}/.local/share")
endforeach()
cmake_policy(POP)
