# Finds the JDK and runs gen/jni_table.py, the generator of everything that follows from the
# native-method table of javaferry/ (javaferry itself, the lmjniproxy stand-in, their tests).
# Included by each folder that generates, since the variables it sets belong to that folder.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
# FindJNI does not follow the javac on PATH by itself; point it at that JDK.
if(NOT DEFINED JAVA_HOME)
  file(REAL_PATH ${Java_JAVAC_EXECUTABLE} _lumarc_javac)
  cmake_path(GET _lumarc_javac PARENT_PATH _lumarc_jdk_bin)
  cmake_path(GET _lumarc_jdk_bin PARENT_PATH JAVA_HOME)
endif()
find_package(JNI REQUIRED COMPONENTS JVM)

get_filename_component(LUMARC_JNI_TABLE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(LUMARC_JNI_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/jni_table.py)
# The preload list names the installed ICU by its major version, which the build fills in.
find_package(ICU REQUIRED COMPONENTS data uc i18n)
string(REGEX MATCH "^[0-9]+" ICU_MAJOR "${ICU_VERSION}")
set(LUMARC_JNI_PRELOAD_TABLE ${CMAKE_BINARY_DIR}/javaferry/preload.tsv)
configure_file(${LUMARC_JNI_TABLE_DIR}/preload.tsv ${LUMARC_JNI_PRELOAD_TABLE} @ONLY)
set(LUMARC_JNI_TABLES ${LUMARC_JNI_TABLE_DIR}/methods.tsv ${LUMARC_JNI_TABLE_DIR}/signatures.tsv
                      ${LUMARC_JNI_PRELOAD_TABLE})
# The Java classes the table declares, for the outputs of the "java" mode.
file(STRINGS ${LUMARC_JNI_TABLE_DIR}/methods.tsv _lumarc_class_lines REGEX "^class\t")
set(LUMARC_JNI_CLASSES "")
foreach(line IN LISTS _lumarc_class_lines)
  string(REGEX REPLACE "^class\t([A-Za-z0-9]+)\t.*" "\\1" class_name "${line}")
  list(APPEND LUMARC_JNI_CLASSES ${class_name})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${LUMARC_JNI_TABLE_DIR}/methods.tsv ${LUMARC_JNI_TABLE_DIR}/signatures.tsv
  ${LUMARC_JNI_TABLE_DIR}/preload.tsv)

# lumarc_jni_generate(<mode> OUT <dir> OUTPUTS <files...> [ARGS <extra generator arguments...>])
# Adds the command that writes <files> (paths inside <dir>) in the given generator mode.
function(lumarc_jni_generate mode)
  cmake_parse_arguments(ARG "" "OUT" "OUTPUTS;ARGS" ${ARGN})
  add_custom_command(
    OUTPUT ${ARG_OUTPUTS}
    COMMAND Python3::Interpreter ${LUMARC_JNI_GENERATOR} ${mode} --out ${ARG_OUT}
            --preload ${LUMARC_JNI_PRELOAD_TABLE} ${ARG_ARGS}
    DEPENDS ${LUMARC_JNI_GENERATOR} ${LUMARC_JNI_TABLES}
    COMMENT "Generating ${mode} code from the JNI method table"
    VERBATIM)
endfunction()
