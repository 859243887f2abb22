# Shared by the Windows build scripts: the cross toolchain, the cache folder
# and fetching Debian source packages. Source it; it defines no side effects
# beyond a few variables and functions.

# The default x86_64-w64-mingw32-g++ is the win32 thread model; std::thread,
# std::mutex and Qt need the posix one.
MOLVI_TRIPLE=x86_64-w64-mingw32
MOLVI_WINDOWS_CACHE=${MOLVI_WINDOWS_CACHE:-$HOME/.cache/molvi-windows}
MOLVI_WINDOWS_JOBS=${MOLVI_WINDOWS_JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}

# A folder of tool names without a suffix that point at the posix compilers,
# for build systems that only take a prefix (Qt's CROSS_COMPILE, autoconf's --host).
molvi_toolchain_bin() {
    local bin="$MOLVI_WINDOWS_CACHE/toolchain-bin" tool
    mkdir -p "$bin"
    for tool in gcc g++ cpp; do
        ln -sfn "/usr/bin/$MOLVI_TRIPLE-$tool-posix" "$bin/$MOLVI_TRIPLE-$tool"
    done
    for tool in ar ranlib nm strip objcopy objdump windres dlltool ld as; do
        ln -sfn "/usr/bin/$MOLVI_TRIPLE-$tool" "$bin/$MOLVI_TRIPLE-$tool"
    done
    echo "$bin"
}

molvi_toolchain_version() {
    "/usr/bin/$MOLVI_TRIPLE-g++-posix" --version | head -1
    "/usr/bin/$MOLVI_TRIPLE-ld" --version | head -1
    dpkg-query -W -f='${Version}\n' mingw-w64-x86-64-dev
}

# The version apt would fetch for a source package.
molvi_source_version() {
    apt-get source --print-uris -qq "$1" 2>/dev/null | grep -o "[^/']*\.dsc'" | head -1 |
        sed -e "s/\.dsc'$//" -e "s/^[^_]*_//" -e "s/%2[bB]/+/g" -e "s/%3[aA]/:/g"
}

# Fetches and unpacks a source package once; prints the unpacked folder.
molvi_fetch_source() {
    local package=$1 version dir
    version=$(molvi_source_version "$package")
    [ -n "$version" ] || {
        echo "the source package $package cannot be found (run scripts/windows/deps.sh)" >&2
        return 1
    }
    dir="$MOLVI_WINDOWS_CACHE/src/${package}_$version"
    if [ ! -e "$dir/.unpacked" ]; then
        rm -rf "$dir"
        mkdir -p "$dir"
        (cd "$dir" && apt-get source -qq "$package" >fetch.log 2>&1) || {
            echo "fetching the source package $package failed, see $dir/fetch.log" >&2
            return 1
        }
        touch "$dir/.unpacked"
    fi
    find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1
}

molvi_hash() {
    sha256sum | cut -c1-16
}
