# The checked build: undefined behaviour, a broken precondition of the library or a step beyond a block of memory stops
# the module's code at once.

# The instrumented code sets off warnings that the x64 build shows to be false.
set(check_options -O1 -g1 -fsanitize=undefined -fsanitize-undefined-trap-on-error -D_GLIBCXX_ASSERTIONS -w)
target_compile_options(halvane_core PRIVATE ${check_options})
target_sources(halvane_core PRIVATE tools/checked/guarded_heap.cpp)
# It shares the precompiled header.
target_compile_options(typelib_writer PRIVATE ${check_options})
# The linker may take a test's copy of a library function for the whole program.
target_compile_options(halvane_core INTERFACE -D_GLIBCXX_ASSERTIONS)
