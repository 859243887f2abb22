# molvi_limit_exports(<target>): on ELF platforms the shared library's dynamic
# symbols are the molvi namespace only. Visibility already hides our own
# unmarked code; this also keeps the std and spdlog template instances a
# library makes for itself (shared_ptr control blocks, hash tables, thread
# states) out of the add-on interface.
function(molvi_limit_exports target)
    if(NOT WIN32 AND NOT APPLE)
        set(map "${PROJECT_SOURCE_DIR}/cmake/exports.map")
        target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}")
    endif()
endfunction()
