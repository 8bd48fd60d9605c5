# lumarc_export_message_forwarders(<target>): makes a deliverable's shared library emit and export
# the 26 message forwarders of KeMessage.h (lmmsglib) under their C++ names, as every deliverable
# that carries them must; a program exports them and nothing else. The forwarders are inline in the
# header; one fixed source that takes the address of each is compiled into the target, never with
# -fvisibility-inlines-hidden.
set(LUMARC_MESSAGE_FORWARDERS_SOURCE
    ${CMAKE_CURRENT_LIST_DIR}/../platform/lumarc/lmmsglib/forwarders/KeMessageForwarders.cpp)
set(LUMARC_MESSAGE_FORWARDERS_EXPORTS
    ${CMAKE_CURRENT_LIST_DIR}/../platform/lumarc/lmmsglib/forwarders/KeMessageForwarders.map)

function(lumarc_export_message_forwarders target)
  if(NOT TARGET lmmsglib)
    message(FATAL_ERROR "lumarc_export_message_forwarders(${target}): lmmsglib is not built")
  endif()
  target_sources(${target} PRIVATE ${LUMARC_MESSAGE_FORWARDERS_SOURCE})
  set_source_files_properties(${LUMARC_MESSAGE_FORWARDERS_SOURCE} TARGET_DIRECTORY ${target}
                              PROPERTIES COMPILE_OPTIONS "-fno-visibility-inlines-hidden")
  target_link_libraries(${target} PRIVATE lmmsglib)
  # A program exports these and nothing else, not even the standard library's template instances
  # that its libraries share (a library chooses its exports itself).
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
    target_link_options(${target} PRIVATE
                        "LINKER:--version-script=${LUMARC_MESSAGE_FORWARDERS_EXPORTS}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
                 ${LUMARC_MESSAGE_FORWARDERS_EXPORTS})
  endif()
endfunction()
