# The add-on SDK: the target add-ons link in this tree, the installed layout
# (headers under include/molvi/<same tree>, the shared libraries beside the
# program, the CMake package "molvi"), and the example add-on.

# Two versions go into the host and into every add-on's plugin metadata (moc
# reads addon/sdk.json through MOLVI_ADDON): the product's SDK version, for
# people, and the binary interface version "major.minor", which decides. The
# interface version is raised only when the binary interface changes: the
# minor for additions that modules built earlier survive, the major (with
# MOLVI_ADDON_IID) for anything else. A host serves modules of its own
# interface major and a minor no newer than its own (MOLVI_SDK_INTERFACE_VERSION,
# set beside the project version). tests/package/abi.sh holds the installed
# libraries to the interface recorded in abi/.
set(_molvi_sdk_generated "${PROJECT_BINARY_DIR}/generated/addon")
file(CONFIGURE OUTPUT "${_molvi_sdk_generated}/sdk.h" CONTENT
    "// Generated: the versions of the SDK this header belongs to.\n#pragma once\n\n#define MOLVI_SDK_VERSION \"${PROJECT_VERSION}\"\n#define MOLVI_SDK_INTERFACE_VERSION \"${MOLVI_SDK_INTERFACE_VERSION}\"\n")
file(CONFIGURE OUTPUT "${_molvi_sdk_generated}/sdk.json" CONTENT
    "{ \"sdkVersion\": \"${PROJECT_VERSION}\", \"interfaceVersion\": \"${MOLVI_SDK_INTERFACE_VERSION}\" }\n")

# What add-ons link: the host with the libraries below it. The SDK headers
# spell Q_SIGNALS/Q_SLOTS/Q_EMIT, so add-ons may use Qt's keywords or not.
add_library(molviAddonSdk INTERFACE)
target_link_libraries(molviAddonSdk INTERFACE molviHost)
target_compile_features(molviAddonSdk INTERFACE cxx_std_20)
set_target_properties(molviAddonSdk PROPERTIES EXPORT_NAME addon)
add_library(molvi::addon ALIAS molviAddonSdk)
include("${PROJECT_SOURCE_DIR}/cmake/molviAddon.cmake")

# The SDK's headers: what addon/addon.h brings, the rest of the kit, and the
# built-in pages an add-on may look into. Nothing private: not the download
# engine or HTTP internals, not the host's own add-on machinery, and not the
# headers that name the program's single objects (program, setting, log),
# which add-ons reach through AddonBase.
set(MOLVI_SDK_HEADERS
    addon/addon.h addon/addonBase.h
    interface/about.h interface/download.h interface/main.h interface/setting.h interface/widget.h
    kit/accessibility.h kit/button.h kit/card.h kit/checkbox.h kit/color_dialog.h kit/colors.h kit/compositing.h
    kit/flowlayout.h kit/focus_visual.h kit/font.h kit/icon.h kit/info_bar.h kit/label.h kit/mask_dialog.h
    kit/menu.h kit/message_box.h kit/navigation.h kit/navigation_window.h kit/pivot.h kit/progress.h
    kit/scrollarea.h kit/search_line_edit.h kit/separator.h kit/setting_card.h kit/statecolor.h kit/style.h
    kit/switchbutton.h kit/theme.h kit/tooltip.h kit/translator.h
    molviToolLib/data.h molviToolLib/download.h molviToolLib/error.h molviToolLib/file.h
    molviToolLib/outcome.h
    molviToolLib/http_header.h molviToolLib/info.h molviToolLib/json.h molviToolLib/logger.h
    molviToolLib/molviToolLib.h molviToolLib/path.h molviToolLib/pool.h molviToolLib/system.h
    molviToolLib/web.h
    molviWidgetLib/base.h molviWidgetLib/hook.h molviWidgetLib/molviWidgetLib.h molviWidgetLib/page.h
    program/programRecord.h program/settingStore.h
    window/window.h)
foreach(header IN LISTS MOLVI_SDK_HEADERS)
    get_filename_component(dir "${header}" DIRECTORY)
    install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/${header}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/molvi/${dir}")
endforeach()
install(FILES "${_molvi_sdk_generated}/sdk.h" "${_molvi_sdk_generated}/sdk.json"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/molvi/addon")
foreach(lib IN ITEMS molviToolLib kit molviWidgetLib host)
    install(FILES "${PROJECT_BINARY_DIR}/generated/${lib}/export.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/molvi/${lib}")
endforeach()

# The CMake package: imported targets generated from the libraries' own
# usage requirements, the version rule, the packaging function.
set(_molvi_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/molvi")
install(TARGETS molviAddonSdk EXPORT molviTargets)
install(EXPORT molviTargets NAMESPACE molvi:: DESTINATION "${_molvi_cmake_dir}")
include(CMakePackageConfigHelpers)
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/molviConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/sdk/molviConfig.cmake" INSTALL_DESTINATION "${_molvi_cmake_dir}")
# A host serves add-ons built with its own major.minor SDK (see README).
write_basic_package_version_file("${PROJECT_BINARY_DIR}/sdk/molviConfigVersion.cmake"
    VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMinorVersion)
install(FILES
    "${PROJECT_BINARY_DIR}/sdk/molviConfig.cmake"
    "${PROJECT_BINARY_DIR}/sdk/molviConfigVersion.cmake"
    "${PROJECT_SOURCE_DIR}/cmake/molviAddon.cmake"
    DESTINATION "${_molvi_cmake_dir}")

# The example add-on, built here exactly as outside the tree.
option(MOLVI_BUILD_EXAMPLES "Build and package the example add-ons" ON)
if(MOLVI_BUILD_EXAMPLES)
    add_subdirectory("${PROJECT_SOURCE_DIR}/examples/addons/hello" "${PROJECT_BINARY_DIR}/examples/addons/hello")
endif()
