# Cross-compiling for Windows x64 with Debian's mingw-w64 compilers.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DMOLVI_WINDOWS_PREFIXES="<qt>;<libraries>" ...
# MOLVI_WINDOWS_PREFIXES (or the environment variable of that name, separated
# by ':') names the folders the Windows Qt and libraries were installed into.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MOLVI_MINGW_TRIPLE x86_64-w64-mingw32)

# The posix thread model: std::thread, std::mutex and Qt need it (the
# unsuffixed compiler is the win32 model).
set(CMAKE_C_COMPILER ${MOLVI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MOLVI_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MOLVI_MINGW_TRIPLE}-windres)
set(CMAKE_AR /usr/bin/${MOLVI_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${MOLVI_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP /usr/bin/${MOLVI_MINGW_TRIPLE}-objdump CACHE FILEPATH "")

if(NOT MOLVI_WINDOWS_PREFIXES AND DEFINED ENV{MOLVI_WINDOWS_PREFIXES})
    string(REPLACE ":" ";" MOLVI_WINDOWS_PREFIXES "$ENV{MOLVI_WINDOWS_PREFIXES}")
endif()
# Handed on to the test projects try_compile makes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MOLVI_WINDOWS_PREFIXES)

set(CMAKE_FIND_ROOT_PATH /usr/${MOLVI_MINGW_TRIPLE} ${MOLVI_WINDOWS_PREFIXES})
list(PREPEND CMAKE_PREFIX_PATH ${MOLVI_WINDOWS_PREFIXES})
# Build tools run here; libraries, headers and packages come from the Windows side only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the Windows libraries' files, never the host's.
set(_molvi_pc "")
foreach(prefix IN LISTS MOLVI_WINDOWS_PREFIXES)
    list(APPEND _molvi_pc "${prefix}/lib/pkgconfig" "${prefix}/share/pkgconfig")
endforeach()
list(APPEND _molvi_pc "/usr/${MOLVI_MINGW_TRIPLE}/lib/pkgconfig")
list(JOIN _molvi_pc ":" _molvi_pc)
set(ENV{PKG_CONFIG_LIBDIR} "${_molvi_pc}")
set(ENV{PKG_CONFIG_PATH} "")
unset(_molvi_pc)
