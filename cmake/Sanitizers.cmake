# AddressSanitizer and UndefinedBehaviorSanitizer over every target (VELMORA_ASAN). Undefined behaviour aborts the
# process, so the test that reaches it fails instead of printing a line and passing. Frame pointers keep the
# allocation stacks that leak reports and scripts/lsan.supp match on.
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
# The instrumentation makes GCC report uninitialised reads that cannot happen (inside libstdc++'s <regex>, for
# one); the normal build keeps the warning as an error.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
endif()

# Every program keeps the libraries it loads until it exits (the file says why); its dlclose must be the one the
# libraries it loads at run time call, so the program exports it.
add_library(velmora_keep_libraries_loaded OBJECT "${CMAKE_CURRENT_LIST_DIR}/sanitize/KeepLibrariesLoaded.c")
link_libraries(velmora_keep_libraries_loaded)
add_link_options(-Wl,--export-dynamic-symbol=dlclose)
