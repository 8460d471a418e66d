# The libraries that scripts/setup builds. Their folders are named in scripts/common.sh as well.

if(NOT "$ENV{HALVANE_CACHE}" STREQUAL "")
    set(default_cache $ENV{HALVANE_CACHE})
elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(default_cache $ENV{XDG_CACHE_HOME}/halvane)
else()
    set(default_cache $ENV{HOME}/.cache/halvane)
endif()
set(HALVANE_CACHE ${default_cache} CACHE PATH "Where scripts/setup keeps what it builds")

if(NOT WIN32)
    set(platform native)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(platform x64)
else()
    set(platform x86)
endif()

# import_archives(<target> <folder in the cache> <archive>...)
function(import_archives target name)
    if(NOT EXISTS ${HALVANE_CACHE}/${name}/.complete)
        message(FATAL_ERROR "${HALVANE_CACHE}/${name} is missing: run scripts/setup")
    endif()
    set(folder ${HALVANE_CACHE}/${name}/${platform})
    list(TRANSFORM ARGN PREPEND ${folder}/lib/ OUTPUT_VARIABLE archives)
    add_library(${target} INTERFACE IMPORTED)
    target_include_directories(${target} INTERFACE ${folder}/include)
    target_link_libraries(${target} INTERFACE ${archives})
endfunction()

# A source file includes either <jpeg8/jpeglib.h> or <jpeg12/jpeglib.h>; the second renames every function.
import_archives(jpeg libjpeg-1 libjpeg8.a libjpeg12.a)
import_archives(googletest googletest-2 libgmock.a libgtest.a)
import_archives(googletest_main googletest-2 libgmock_main.a)
# For tests alone.
import_archives(mbedtls mbedtls-2 libmbedtls.a libmbedx509.a libmbedcrypto.a)
