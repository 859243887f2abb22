# The installer key of a build, checked where it matters.
#
# At configure time a key or thumbprint that is set must be well formed; an
# empty one is allowed, since a development build need not update itself.
#
# A release package must never be made without a key: a program built
# without one can see a newer version but never install it. Every package
# generator calls molvi_require_installer_key from its cpack-time settings:
#
#   include(".../installer-key.cmake")
#   molvi_require_installer_key("${CPACK_MOLVI_INSTALLER_PUBLIC_KEY}" "NSIS")
#
# The one way past it is CPACK_MOLVI_KEYLESS_TEST_PACKAGE=ON on the cpack
# command line (-D), for packages that only tests install.

function(molvi_check_installer_settings key thumbprint)
    if(NOT key STREQUAL "" AND NOT key MATCHES "^[0-9a-fA-F]+$")
        message(FATAL_ERROR "MOLVI_INSTALLER_PUBLIC_KEY must be 64 hex digits (molviPublish --public-key prints it)")
    endif()
    string(LENGTH "${key}" _length)
    if(NOT key STREQUAL "" AND NOT _length EQUAL 64)
        message(FATAL_ERROR "MOLVI_INSTALLER_PUBLIC_KEY must be 64 hex digits, not ${_length}")
    endif()
    string(REGEX REPLACE "[ :]" "" _thumbprint "${thumbprint}")
    string(LENGTH "${_thumbprint}" _length)
    if(NOT _thumbprint STREQUAL "" AND (NOT _thumbprint MATCHES "^[0-9a-fA-F]+$" OR NOT _length EQUAL 40))
        message(FATAL_ERROR "MOLVI_INSTALLER_SIGNER_THUMBPRINT must be a SHA-1 thumbprint: 40 hex digits")
    endif()
endfunction()

function(molvi_require_installer_key key what)
    if(CPACK_MOLVI_KEYLESS_TEST_PACKAGE)
        message(STATUS "${what}: packed without an installer key, for tests only")
        return()
    endif()
    if(NOT key MATCHES "^[0-9a-fA-F]+$")
        message(FATAL_ERROR
            "${what}: refusing to pack a release without an installer public key. Configure the build with "
            "-DMOLVI_INSTALLER_PUBLIC_KEY=<hex key> (molviPublish --make-key / --public-key make one); "
            "a program built without it can never install an update.")
    endif()
endfunction()
