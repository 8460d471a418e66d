# The codecs as Linux code, for AddressSanitizer, UBSan and libFuzzer, which MinGW lacks.

add_compile_options(-g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all)
add_link_options(-fsanitize=address,undefined)

file(GLOB_RECURSE codec_sources CONFIGURE_DEPENDS src/codec/*.cpp)
add_library(halvane_codec STATIC ${codec_sources})
target_include_directories(halvane_codec PUBLIC src)
target_compile_options(halvane_codec PRIVATE -fsanitize=fuzzer-no-link)
target_link_libraries(halvane_codec PUBLIC jpeg)

file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS tests/codec/*.cpp)
add_executable(codec_tests ${test_sources})
target_include_directories(codec_tests PRIVATE tests)
target_compile_options(codec_tests PRIVATE -O0)
target_link_libraries(codec_tests PRIVATE halvane_codec googletest_main googletest)

file(GLOB fuzzers CONFIGURE_DEPENDS fuzz/*_fuzzer.cpp)
foreach(source IN LISTS fuzzers)
    cmake_path(GET source STEM name)
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE halvane_codec)
endforeach()
