# After packaging: the installer is executable for everyone, writable only by its owner.
foreach(file IN LISTS CPACK_PACKAGE_FILES)
    if(file MATCHES "\\.run$")
        file(CHMOD "${file}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
            WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()
