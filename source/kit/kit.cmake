# The kit asks the OS layer for the desktop's light or dark mode.
target_link_libraries(molviKit PRIVATE molviPlatform)

# The kit's translations: every source/resources/translations/*.ts is compiled
# to a .qm and embedded under :/molvi/kit/i18n.
file(GLOB _kit_ts CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/source/resources/translations/*.ts")
if(_kit_ts)
    file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/i18n")
    set_source_files_properties(${_kit_ts} PROPERTIES OUTPUT_LOCATION "${CMAKE_CURRENT_BINARY_DIR}/i18n")
    qt5_add_translation(_kit_qm ${_kit_ts})
    set(_kit_i18n_qrc "${CMAKE_CURRENT_BINARY_DIR}/kit_i18n.qrc")
    set(_kit_qrc_text "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/molvi/kit/i18n\">\n")
    foreach(_qm IN LISTS _kit_qm)
        get_filename_component(_qm_name "${_qm}" NAME)
        string(APPEND _kit_qrc_text "    <file alias=\"${_qm_name}\">${_qm}</file>\n")
    endforeach()
    string(APPEND _kit_qrc_text "</qresource>\n</RCC>\n")
    file(CONFIGURE OUTPUT "${_kit_i18n_qrc}" CONTENT "${_kit_qrc_text}")
    set_source_files_properties("${_kit_i18n_qrc}" PROPERTIES SKIP_AUTORCC ON)
    qt5_add_resources(_kit_i18n_rcc "${_kit_i18n_qrc}")
    target_sources(molviKit PRIVATE ${_kit_qm} ${_kit_i18n_rcc})
endif()

# Whether popups can be translucent is an X11 question on Linux.
if(UNIX AND NOT APPLE)
    pkg_check_modules(MOLVI_XCB IMPORTED_TARGET xcb)
    if(MOLVI_XCB_FOUND)
        target_link_libraries(molviKit PRIVATE PkgConfig::MOLVI_XCB)
        target_compile_definitions(molviKit PRIVATE MOLVI_KIT_XCB)
    endif()
endif()
