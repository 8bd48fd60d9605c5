# lumarc_string_table(<target> <file.tsv>): compiles a module's string table into it. The build
# generates a source that holds the strings and registers them under the module's handle when the
# module is loaded (lumarc/resources.h), so LoadStringW and the MFC resource chain find them.
# The target must link platwin.
#
# The table: one string per line, "id<TAB>text"; '#' lines and blank lines are ignored; the text
# may use the escapes \n \t \r and \\. Ids are unique numbers 0..65535; the build fails on a
# duplicate or a malformed line.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(LUMARC_STRING_TABLE_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/string_table.py
    CACHE INTERNAL "Generator of string table sources")

function(lumarc_string_table target table)
  get_filename_component(table_path ${table} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(table_name ${table} NAME_WE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_${table_name}_table.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND Python3::Interpreter ${LUMARC_STRING_TABLE_GENERATOR} ${table_path} ${output}
    DEPENDS ${table_path} ${LUMARC_STRING_TABLE_GENERATOR}
    COMMENT "Generating the string table of ${target} from ${table}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  set_source_files_properties(${output} TARGET_DIRECTORY ${target}
                              PROPERTIES LUMARC_UNITY_MEMBER ON)
endfunction()
