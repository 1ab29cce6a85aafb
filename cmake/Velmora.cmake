# Sources compile in batches: one generated file includes up to VELMORA_UNITY_BATCH of a target's sources, so the
# outside headers are parsed and their templates compiled once a batch rather than once a file. The batch files
# include their sources by paths relative to themselves, so a fresh clone in another folder writes the same files
# and the compiler cache still hits. A source that cannot share a batch goes in a target's ALONE list, with a
# comment that says why; C files always compile alone.
option(VELMORA_UNITY "Compile sources in batches" ON)
set(VELMORA_UNITY_BATCH 8 CACHE STRING "Sources in one batch")

function(velmora_batches target out)
    cmake_parse_arguments(ARG "" "" "SOURCES;ALONE" ${ARGN})
    if(NOT VELMORA_UNITY)
        set(${out} ${ARG_SOURCES} PARENT_SCOPE)
        return()
    endif()
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/batches/${target}")
    set(result "")
    set(batched "")
    foreach(src ${ARG_SOURCES})
        get_filename_component(name "${src}" NAME)
        if(src MATCHES "\\.c$" OR name IN_LIST ARG_ALONE)
            list(APPEND result "${src}")
        else()
            list(APPEND batched "${src}")
        endif()
    endforeach()
    if(batched)
        # Sources whose file-local names meet go into different batches (cmake/batches.py). The batches are chosen
        # when CMake runs: a name added later that clashes shows as a redefinition until CMake runs again.
        execute_process(COMMAND ${VELMORA_PYTHON} "${PROJECT_SOURCE_DIR}/cmake/batches.py" ${VELMORA_UNITY_BATCH}
            ${batched} OUTPUT_VARIABLE lines RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "${target}: cmake/batches.py failed")
        endif()
        string(REPLACE "\n" ";" lines "${lines}")
        set(index 0)
        foreach(line IN LISTS lines)
            if(NOT line)
                continue()
            endif()
            string(REPLACE "," ";" files "${line}")
            set(content "// Generated.\n")
            foreach(src IN LISTS files)
                file(RELATIVE_PATH rel "${dir}" "${src}")
                string(APPEND content "#include \"${rel}\"\n")
            endforeach()
            file(GENERATE OUTPUT "${dir}/batch_${index}.cpp" CONTENT "${content}")
            list(APPEND result "${dir}/batch_${index}.cpp")
            math(EXPR index "${index} + 1")
        endforeach()
    endif()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# Fails when a name in an ALONE list is none of the sources (a renamed file would otherwise rejoin a batch unseen).
function(velmora_check_alone target sources)
    foreach(name ${ARGN})
        if(NOT "${sources}" MATCHES "/${name}(;|$)")
            message(FATAL_ERROR "${target}: ${name} is listed ALONE but is not one of its sources")
        endif()
    endforeach()
endfunction()

# One library target per source folder: every .cpp directly in the folder (main.cpp excluded). Private headers
# live in the folder's detail/. The folder's tests (tests/ mirrors src/) link this target. ALONE names sources
# that compile outside the batches.
function(velmora_library name)
    cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;ALONE" ${ARGN})
    set_property(GLOBAL APPEND PROPERTY VELMORA_LIBRARIES ${name})
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
    set_property(GLOBAL PROPERTY VELMORA_LIBRARY_OF_${folder} ${name})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    velmora_check_alone(${name} "${sources}" ${ARG_ALONE})
    if(sources)
        velmora_batches(${name} compiled SOURCES ${sources} ALONE ${ARG_ALONE})
        add_library(${name} STATIC ${compiled})
        target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
        target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
        target_compile_options(${name} PRIVATE -pthread)
        target_precompile_headers(${name} REUSE_FROM velmora_library_pch)
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
        target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
    endif()
endfunction()

# The precompiled header every library shares (REUSE_FROM), built once: made with no definitions or include
# folders of any library, so that each can take it as it is. -pthread comes with GTK's and SDL's flags to some
# libraries, so every library compiles with it. nlohmann/json comes before Filament's headers, whose
# assert_invariant macro would rewrite the member function of that name in a batch that includes both.
function(velmora_library_pch)
    set(source "${CMAKE_CURRENT_BINARY_DIR}/velmora_library_pch.cpp")
    file(GENERATE OUTPUT "${source}" CONTENT "// The translation unit that builds the libraries' precompiled header.\n")
    add_library(velmora_library_pch STATIC "${source}")
    target_compile_options(velmora_library_pch PRIVATE -pthread)
    target_precompile_headers(velmora_library_pch PRIVATE <nlohmann/json.hpp>
        <string> <vector> <memory> <functional> <mutex> <unordered_map> <algorithm> <cstdint>)
endfunction()

# The precompiled header every test executable shares (built once, reused by each with REUSE_FROM): it is made
# with the tests' own definitions and include folders so that each executable can take it as it is.
function(velmora_test_pch)
    set(source "${CMAKE_CURRENT_BINARY_DIR}/velmora_test_pch.cpp")
    file(GENERATE OUTPUT "${source}" CONTENT "// The translation unit that builds the tests' precompiled header.\n")
    add_library(velmora_test_pch STATIC "${source}")
    # Only what every test executable has: a definition the header was built with must be there at each use.
    target_link_libraries(velmora_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_include_directories(velmora_test_pch PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    # GTK's flags bring -pthread (_REENTRANT) to some executables: every test compiles with it, so all match.
    target_compile_options(velmora_test_pch PRIVATE -pthread)
    target_precompile_headers(velmora_test_pch PRIVATE <nlohmann/json.hpp> <gtest/gtest.h> <string> <vector> <memory>)
endfunction()

# Tests of one folder: *Test.cpp files form a `unit` executable, *GLTest.cpp files a `gl` one (run under Xvfb).
# They link the library of the mirrored source folder (and so the libraries it uses) and LIBS, which name only
# test-only extras such as oracles.
# One test per suite of a test program (cmake/SuiteTests.cmake), listed when ctest starts.
function(velmora_suite_tests exe label)
    set(include "${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake")
    file(GENERATE OUTPUT "${include}" CONTENT
"set(SUITE_PROGRAM \"$<TARGET_FILE:${exe}>\")
set(SUITE_NAME \"${exe}\")
set(SUITE_DIR \"${CMAKE_CURRENT_BINARY_DIR}\")
set(SUITE_LABEL \"${label}\")
set(SUITE_TIMEOUT 300)
include(\"${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake\")
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()

function(velmora_tests name)
    cmake_parse_arguments(ARG "" "" "LIBS;ALONE" ${ARGN})
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    get_property(library GLOBAL PROPERTY VELMORA_LIBRARY_OF_${folder})
    if(NOT library)
        message(FATAL_ERROR "tests/${folder} mirrors no library folder of src/")
    endif()
    file(GLOB all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp")
    # What the folder's tests share and defines out of line (*TestSupport.cpp) goes into both executables.
    file(GLOB support CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*TestSupport.cpp")
    velmora_check_alone(${name} "${all}" ${ARG_ALONE})
    set(gl_sources ${all})
    list(FILTER gl_sources INCLUDE REGEX "GLTest\\.cpp$")
    set(unit_sources ${all})
    list(FILTER unit_sources EXCLUDE REGEX "GLTest\\.cpp$")
    foreach(kind unit gl)
        if(kind STREQUAL "unit")
            set(sources ${unit_sources})
            set(exe ${name}Tests)
        else()
            set(sources ${gl_sources})
            set(exe ${name}GLTests)
        endif()
        if(NOT sources)
            continue()
        endif()
        list(APPEND sources ${support})
        velmora_batches(${exe} compiled SOURCES ${sources} ALONE ${ARG_ALONE})
        add_executable(${exe} ${compiled})
        target_link_libraries(${exe} PRIVATE ${library} ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
        target_include_directories(${exe} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
        # TestPaths.h names the checkout's folders and programs (tests/CMakeLists.txt).
        target_link_libraries(${exe} PRIVATE velmora_test_paths)
        target_compile_options(${exe} PRIVATE -pthread)
        target_precompile_headers(${exe} REUSE_FROM velmora_test_pch)
        velmora_suite_tests(${exe} ${kind})
    endforeach()
endfunction()

# Embed a file from outside the tree (a Debian package's data, say) under a name. Call before resources/ is added.
function(velmora_embed_external path name)
    set_property(GLOBAL APPEND PROPERTY VELMORA_EMBED_EXTERNAL_FILES "${path}")
    set_property(GLOBAL APPEND PROPERTY VELMORA_EMBED_EXTERNAL_NAMES "${name}")
endfunction()
