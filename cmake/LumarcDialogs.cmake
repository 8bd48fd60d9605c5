# lumarc_dialog_templates(<target> <file.dlg>): compiles a module's dialog templates into it,
# registered under the module's handle while it is loaded (lumarc/mfc/dialog_template.h says
# the file's format). The build fails on a malformed file. The target must link platmfc.
set(LUMARC_DIALOG_TEMPLATE_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/dialog_templates.py
    CACHE INTERNAL "Generator of dialog template sources")

function(lumarc_dialog_templates target templates)
  get_filename_component(path ${templates} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(name ${templates} NAME_WE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}_dialogs.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND Python3::Interpreter ${LUMARC_DIALOG_TEMPLATE_GENERATOR} ${path} ${output}
    DEPENDS ${path} ${LUMARC_DIALOG_TEMPLATE_GENERATOR}
    COMMENT "Generating the dialog templates of ${target} from ${templates}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
