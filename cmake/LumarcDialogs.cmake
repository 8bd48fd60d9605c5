# lumarc_dialog_templates(<target> <file.dlg>) and lumarc_menu_templates(<target> <file.mnu>):
# compile a module's dialog templates or menu resources into it, registered under the module's
# handle while it is loaded (lumarc/mfc/dialog_template.h and menu_template.h say the files'
# formats). The build fails on a malformed file. The target must link platmfc.
set(LUMARC_DIALOG_TEMPLATE_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/dialog_templates.py
    CACHE INTERNAL "Generator of dialog template sources")
set(LUMARC_MENU_TEMPLATE_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/menu_templates.py
    CACHE INTERNAL "Generator of menu resource sources")
set(LUMARC_TEMPLATE_READER ${CMAKE_CURRENT_LIST_DIR}/template_reader.py
    ${CMAKE_CURRENT_LIST_DIR}/string_table.py
    CACHE INTERNAL "Reader and writer shared by the template generators")

# Runs <generator> on <file> into <target>_<name>_<suffix>.cpp and adds that source to <target>.
function(_lumarc_resource_templates target file generator suffix what)
  get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(name ${file} NAME_WE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}_${suffix}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND Python3::Interpreter ${generator} ${path} ${output}
    DEPENDS ${path} ${generator} ${LUMARC_TEMPLATE_READER}
    COMMENT "Generating the ${what} of ${target} from ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  set_source_files_properties(${output} TARGET_DIRECTORY ${target}
                              PROPERTIES LUMARC_UNITY_MEMBER ON)
endfunction()

function(lumarc_dialog_templates target templates)
  _lumarc_resource_templates(${target} ${templates} ${LUMARC_DIALOG_TEMPLATE_GENERATOR} dialogs
                             "dialog templates")
endfunction()

function(lumarc_menu_templates target menus)
  _lumarc_resource_templates(${target} ${menus} ${LUMARC_MENU_TEMPLATE_GENERATOR} menus menus)
endfunction()
