# halvane_resources: resources/*.rc and the type library.

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    file(GLOB_RECURSE writer_sources CONFIGURE_DEPENDS tools/typelib/*.cpp)
    add_executable(typelib_writer ${writer_sources})
    target_link_libraries(typelib_writer PRIVATE halvane_core)
    target_link_options(typelib_writer PRIVATE -municode -s)
    target_precompile_headers(typelib_writer REUSE_FROM halvane_core)
    set(writer ${PROJECT_BINARY_DIR}/typelib_writer.exe)
    set(system_kind win64)
else()
    set(writer ${PROJECT_SOURCE_DIR}/build/x64/typelib_writer.exe)
    set(system_kind win32)
endif()

set(typelib ${PROJECT_BINARY_DIR}/Halvane.tlb)
add_custom_command(
    OUTPUT ${typelib}
    COMMAND ${CMAKE_COMMAND} -E env HALVANE_CACHE=${HALVANE_CACHE}
            ${PROJECT_SOURCE_DIR}/scripts/wine-run --bare ${writer} ${system_kind} Halvane.new.tlb
    COMMAND ${CMAKE_COMMAND} -E copy_if_different Halvane.new.tlb ${typelib}
    DEPENDS ${writer}
    COMMENT "Writing the type library"
    VERBATIM)

set(typelib_script ${PROJECT_BINARY_DIR}/typelib.rc)
file(CONFIGURE OUTPUT ${typelib_script} CONTENT "LANGUAGE 0, 0\n1 TYPELIB \"${typelib}\"\n")
set_source_files_properties(${typelib_script} PROPERTIES OBJECT_DEPENDS ${typelib})

# windres does not report what a script includes, so each depends on the whole folder.
file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS resources/*)
file(GLOB resource_scripts resources/*.rc)
set_source_files_properties(${resource_scripts} PROPERTIES OBJECT_DEPENDS "${resource_files}")

string(APPEND CMAKE_RC_FLAGS " --codepage=65001")
add_library(halvane_resources OBJECT ${resource_scripts} ${typelib_script})
target_include_directories(halvane_resources PRIVATE src resources)
