set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# Designated initialisers leave fields out on purpose.
add_compile_options(-O2 -Werror -Wall -Wextra -Wshadow -Woverloaded-virtual -Wsuggest-override -Wvla
                    -Wno-missing-field-initializers)

if(WIN32)
    add_compile_definitions(UNICODE _UNICODE NOMINMAX _USE_MATH_DEFINES WINVER=0x0601 _WIN32_WINNT=0x0601)
    # Processor faults become C++ exceptions, so any instruction may throw.
    add_compile_options(-fnon-call-exceptions -Wduplicated-cond -Wlogical-op -pipe)
    add_link_options(-static)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        # The same floating-point results as on x64.
        add_compile_options(-msse2 -mfpmath=sse)
    endif()
endif()

# Thin archives refer to their objects instead of copying them.
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcsT <TARGET> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qsT <TARGET> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_FINISH "")

# Paths relative to the checkout let all checkouts share one another's results.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
        CCACHE_INODECACHE=1 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE})
endif()

# To be precompiled. Winsock 2 has to come before <windows.h>.
set(common_headers
    <winsock2.h> <windows.h> <ole2.h> <olectl.h>
    <algorithm> <array> <atomic> <chrono> <cmath> <filesystem> <functional> <map> <memory> <mutex> <optional> <span>
    <stdexcept> <string> <string_view> <unordered_map> <variant> <vector>)
