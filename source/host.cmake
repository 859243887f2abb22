# The add-on SDK: the target add-ons link in this tree, the installed layout
# (headers under include/molvi/<same tree>, the shared libraries beside the
# program, the CMake package "molvi"), and the example add-on.

# The SDK version: compiled into the host, which serves add-ons built with the
# same major and minor version, and written into every add-on's plugin
# metadata by moc (MOLVI_ADDON names addon/sdk.json).
set(_molvi_sdk_generated "${PROJECT_BINARY_DIR}/generated/addon")
file(CONFIGURE OUTPUT "${_molvi_sdk_generated}/sdk.h" CONTENT
    "// Generated: the version of the SDK this header belongs to.\n#pragma once\n\n#define MOLVI_SDK_VERSION \"${PROJECT_VERSION}\"\n")
file(CONFIGURE OUTPUT "${_molvi_sdk_generated}/sdk.json" CONTENT "{ \"sdkVersion\": \"${PROJECT_VERSION}\" }\n")

add_library(molviAddonSdk INTERFACE)
target_link_libraries(molviAddonSdk INTERFACE molviHost)
add_library(molvi::addon ALIAS molviAddonSdk)
include("${PROJECT_SOURCE_DIR}/cmake/molviAddon.cmake")

foreach(dir IN ITEMS platform molviToolLib kit molviWidgetLib program addon interface window)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
        install(DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/"
            DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/molvi/${dir}"
            FILES_MATCHING PATTERN "*.h"
            PATTERN "win" EXCLUDE PATTERN "posix" EXCLUDE)
    endif()
endforeach()
install(FILES "${PROJECT_BINARY_DIR}/generated/molvi_config.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/molvi")
install(FILES "${_molvi_sdk_generated}/sdk.h" "${_molvi_sdk_generated}/sdk.json"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/molvi/addon")
foreach(lib IN ITEMS molviToolLib kit molviWidgetLib host)
    install(FILES "${PROJECT_BINARY_DIR}/generated/${lib}/export.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/molvi/${lib}")
endforeach()

set(_molvi_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/molvi")
# The package finds the prefix from its own folder, whatever the libdir is.
file(RELATIVE_PATH MOLVI_CONFIG_TO_PREFIX "/${_molvi_cmake_dir}" "/")
configure_file("${PROJECT_SOURCE_DIR}/cmake/molviConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/sdk/molviConfig.cmake" @ONLY)
include(CMakePackageConfigHelpers)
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
