# lumarc_com_registry_scripts(<target> <id> <script.rgs> [<id> <script.rgs> ...]): compiles a
# server library's registrar scripts (resource type "REGISTRY") into it. The build generates a
# source that registers the scripts under the module's handle while it is loaded
# (lumarc/com/module_resources.h), where CComModule::UpdateRegistryFromResource finds them. The
# target must link platcom. Ids are numbers 0..65535, each used once per target.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(LUMARC_COM_REGISTRY_SCRIPT_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/registry_scripts.py
    CACHE INTERNAL "Generator of registrar script sources")

function(lumarc_com_registry_scripts target)
  set(arguments ${ARGN})
  list(LENGTH arguments count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "lumarc_com_registry_scripts(${target}): give <id> <script> pairs")
  endif()
  set(command_arguments)
  set(scripts)
  math(EXPR last "${count} - 1")
  foreach(index RANGE 0 ${last} 2)
    math(EXPR next "${index} + 1")
    list(GET arguments ${index} id)
    list(GET arguments ${next} script)
    get_filename_component(script_path ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND command_arguments ${id} ${script_path})
    list(APPEND scripts ${script_path})
  endforeach()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_registry_scripts.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND Python3::Interpreter ${LUMARC_COM_REGISTRY_SCRIPT_GENERATOR} ${output}
            ${command_arguments}
    DEPENDS ${scripts} ${LUMARC_COM_REGISTRY_SCRIPT_GENERATOR}
    COMMENT "Generating the registrar scripts of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  set_source_files_properties(${output} TARGET_DIRECTORY ${target}
                              PROPERTIES LUMARC_UNITY_MEMBER ON)
endfunction()

# lumarc_com_server_exports(<target>): an in-process server library exports its four entry
# points and nothing else, whatever the static libraries it links bring (a version script), so
# no unique symbol pins it in memory and a host finds only what it may call.
set(LUMARC_COM_SERVER_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/in_process_server.map
    CACHE INTERNAL "Version script of an in-process server library")

function(lumarc_com_server_exports target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${LUMARC_COM_SERVER_EXPORTS_MAP})
  target_link_options(${target} PRIVATE "LINKER:--version-script=${LUMARC_COM_SERVER_EXPORTS_MAP}")
endfunction()
