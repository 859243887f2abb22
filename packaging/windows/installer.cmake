# The Windows installer "molviProgram_setup.exe", made by CPack's NSIS
# generator from the program folder scripts/windows/build.sh stages (the
# program, its DLLs found through the import tables, Qt's plugins), not from
# the install rules, which lay out the SDK.
#   cpack --config <build>/CPackConfig.cmake   (after the folder is staged)
set(MOLVI_WINDOWS_STAGE "${PROJECT_BINARY_DIR}/stage/program" CACHE PATH
    "The program folder the Windows installer packs")
set(MOLVI_APP_NAME "${PROJECT_DESCRIPTION}")

set(CPACK_GENERATOR "NSIS")
set(CPACK_PACKAGE_NAME "molvi")
set(CPACK_PACKAGE_VENDOR "${MOLVI_AUTHOR_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${MOLVI_PACKAGE_SUMMARY}")
set(CPACK_PACKAGE_FILE_NAME "molviProgram_setup")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "${MOLVI_APP_NAME}")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "${MOLVI_APP_NAME}")
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALLED_DIRECTORIES "${MOLVI_WINDOWS_STAGE};.")
set(CPACK_STRIP_FILES OFF)
# Our own script (per-user, unins000.exe, the shortcut's AppUserModelID).
set(CPACK_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")
set(CPACK_NSIS_DISPLAY_NAME "${MOLVI_APP_NAME}")
set(CPACK_NSIS_PACKAGE_NAME "${MOLVI_APP_NAME}")
set(CPACK_NSIS_URL_INFO_ABOUT "${MOLVI_WEB_URL}")
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# Read by the script template.
set(CPACK_MOLVI_EXECUTABLE "molviProgram.exe")
set(CPACK_MOLVI_APP_ID "${MOLVI_APP_NAME}")
set(CPACK_MOLVI_ICON "${CMAKE_CURRENT_LIST_DIR}/molviProgram.ico")
include(CPack)
