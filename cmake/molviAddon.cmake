# molvi_add_addon(<id> [TARGET <name>] SOURCES <file>... RECORD <addon.json>
#                 [FILES <file>...] [LIBRARIES <lib>...])
#
# Builds the add-on module <id>.so (no "lib" prefix, as the host loads it by
# its id) and packages it: <package dir>/<id>/addon.json (the record) and
# <package dir>/<id>/<id>.zip (the module and FILES at the archive root).
# The package dir is MOLVI_ADDON_PACKAGE_DIR, by default
# <build>/addon-packages. The module's target is TARGET, by default the id
# (an id such as "中文" is no valid target name: give TARGET then); the target
# <target>_package builds the package.
function(molvi_add_addon id)
    cmake_parse_arguments(A "" "RECORD;TARGET" "SOURCES;FILES;LIBRARIES" ${ARGN})
    if(NOT A_RECORD)
        message(FATAL_ERROR "molvi_add_addon(${id}): RECORD is required")
    endif()
    set(target "${id}")
    if(A_TARGET)
        set(target "${A_TARGET}")
    endif()
    if(NOT target MATCHES "^[A-Za-z0-9_.+-]+$")
        message(FATAL_ERROR "molvi_add_addon(${id}): \"${target}\" is not a valid target name; give TARGET <name>")
    endif()
    if(NOT MOLVI_ADDON_PACKAGE_DIR)
        set(MOLVI_ADDON_PACKAGE_DIR "${CMAKE_BINARY_DIR}/addon-packages")
    endif()
    set(module_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}-module")
    set(package_dir "${MOLVI_ADDON_PACKAGE_DIR}/${id}")

    add_library(${target} MODULE ${A_SOURCES})
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        OUTPUT_NAME "${id}"
        AUTOMOC ON
        LIBRARY_OUTPUT_DIRECTORY "${module_dir}"
        LIBRARY_OUTPUT_DIRECTORY_DEBUG "${module_dir}"
        LIBRARY_OUTPUT_DIRECTORY_RELEASE "${module_dir}"
        LIBRARY_OUTPUT_DIRECTORY_RELWITHDEBINFO "${module_dir}"
        RUNTIME_OUTPUT_DIRECTORY "${module_dir}")
    target_link_libraries(${target} PRIVATE molvi::addon ${A_LIBRARIES})

    get_filename_component(record "${A_RECORD}" ABSOLUTE)
    set(names "$<TARGET_FILE_NAME:${target}>")
    set(copies "")
    foreach(file IN LISTS A_FILES)
        get_filename_component(abs "${file}" ABSOLUTE)
        get_filename_component(name "${file}" NAME)
        list(APPEND names "${name}")
        list(APPEND copies COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${abs}" "${module_dir}/${name}")
    endforeach()
    add_custom_command(
        OUTPUT "${package_dir}/${id}.zip" "${package_dir}/addon.json"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${package_dir}"
        ${copies}
        COMMAND "${CMAKE_COMMAND}" -E rm -f "${package_dir}/${id}.zip"
        COMMAND "${CMAKE_COMMAND}" -E chdir "${module_dir}"
                "${CMAKE_COMMAND}" -E tar cf "${package_dir}/${id}.zip" --format=zip ${names}
        COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${record}" "${package_dir}/addon.json"
        DEPENDS ${target} "${record}" ${A_FILES}
        COMMENT "Packaging add-on ${id}"
        VERBATIM)
    add_custom_target(${target}_package ALL DEPENDS "${package_dir}/${id}.zip" "${package_dir}/addon.json")
endfunction()
