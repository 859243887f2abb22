# Per-generator settings, read by cpack for each generator.
include("${CPACK_MOLVI_INSTALLER_KEY_CHECK}")
molvi_require_installer_key("${CPACK_MOLVI_INSTALLER_PUBLIC_KEY}" "${CPACK_GENERATOR}")
if(CPACK_GENERATOR STREQUAL "STGZ")
    # The installer script puts the files under the user's prefix itself.
    set(CPACK_PACKAGE_FILE_NAME "molviProgram_setup")
    set(CPACK_ARCHIVE_FILE_NAME "molviProgram_setup")
    set(CPACK_ARCHIVE_FILE_EXTENSION "run")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
elseif(CPACK_GENERATOR STREQUAL "DEB")
    # Installed with its final prefix, so the menu entry names the real path.
    set(CPACK_SET_DESTDIR ON)
    set(CPACK_INSTALL_PREFIX "${CPACK_MOLVI_DEB_PREFIX}")
    set(CPACK_PACKAGING_INSTALL_PREFIX "${CPACK_MOLVI_DEB_PREFIX}")
endif()
