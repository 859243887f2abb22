#!/usr/bin/env bash
# Cross-builds the libraries the program links (fmt, spdlog, libzip, libsodium,
# curl with Schannel, nlohmann-json) for Windows x64 from Debian's source
# packages into a cache folder outside the clone, keyed on the source
# versions, the toolchain, the flags and the scripts. zlib is Debian's
# libz-mingw-w64-dev. Prints the prefix. Reuses a finished build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
toolchain=${MOLVI_TOOLCHAIN_FILE:-$here/../../cmake/mingw-w64-x86_64.cmake}

packages=(nlohmann-json3 fmtlib spdlog libzip libsodium curl)
cmake_common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON)
nlohmann_flags=(-DJSON_BuildTests=OFF -DJSON_Install=ON)
fmt_flags=(-DFMT_TEST=OFF -DFMT_DOC=OFF)
spdlog_flags=(-DSPDLOG_BUILD_SHARED=ON -DSPDLOG_FMT_EXTERNAL=ON -DSPDLOG_BUILD_EXAMPLE=OFF -DSPDLOG_BUILD_TESTS=OFF
    -DSPDLOG_BUILD_BENCH=OFF)
libzip_flags=(-DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF
    -DENABLE_OPENSSL=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF
    -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF)
sodium_flags=(--disable-static --enable-shared --enable-minimal=no --disable-dependency-tracking)
curl_flags=(-DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_GSSAPI=OFF
    -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=ON -DCURL_DISABLE_LDAP=ON
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none)

versions=""
for package in "${packages[@]}"; do
    versions+="$package $(molvi_source_version "$package") "
done
key=$({
    echo "$versions"
    molvi_toolchain_version
    echo "${cmake_common[*]} ${nlohmann_flags[*]} ${fmt_flags[*]} ${spdlog_flags[*]}"
    echo "${libzip_flags[*]} ${sodium_flags[*]} ${curl_flags[*]}"
    dpkg-query -W -f='${Version}\n' libz-mingw-w64-dev
    sha256sum "$here/libs.sh" "$here/common.sh" "$toolchain" | cut -d' ' -f1
} | molvi_hash)
prefix="$MOLVI_WINDOWS_CACHE/libs-$key"
if [ -e "$prefix/.done" ]; then
    echo "$prefix"
    exit 0
fi
# Asked only whether the cache holds it.
[ -z "${MOLVI_WINDOWS_CACHE_ONLY:-}" ] || exit 3
mkdir -p "$MOLVI_WINDOWS_CACHE"
exec 9>"$MOLVI_WINDOWS_CACHE/libs-$key.lock"
flock 9
[ -e "$prefix/.done" ] && { echo "$prefix"; exit 0; }

bin=$(molvi_toolchain_bin)
work="$MOLVI_WINDOWS_CACHE/work-libs-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work"
start=$(date +%s)
echo "building the libraries for Windows into $prefix (logs in $work)" >&2

# build <package> <cmake flags...>: configure, build and install one CMake source.
build() {
    local package=$1 source
    shift
    source=$(molvi_fetch_source "$package")
    echo "  $package" >&2
    if ! {
        cmake -S "$source" -B "$work/$package" "${cmake_common[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DMOLVI_WINDOWS_PREFIXES="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" "$@" &&
            cmake --build "$work/$package" -j "$MOLVI_WINDOWS_JOBS" &&
            cmake --install "$work/$package"
    } >"$work/$package.log" 2>&1; then
        echo "building $package failed, see $work/$package.log" >&2
        exit 1
    fi
}

build nlohmann-json3 "${nlohmann_flags[@]}"
build fmtlib "${fmt_flags[@]}"
build spdlog "${spdlog_flags[@]}"
build libzip "${libzip_flags[@]}"
build curl "${curl_flags[@]}"

sodium=$(molvi_fetch_source libsodium)
echo "  libsodium" >&2
cp -a "$sodium" "$work/libsodium"
if ! (
    cd "$work/libsodium"
    export PATH="$bin:$PATH"
    [ -x configure ] || autoreconf -fi
    ./configure --host="$MOLVI_TRIPLE" --prefix="$prefix" "${sodium_flags[@]}"
    make -j"$MOLVI_WINDOWS_JOBS"
    make install
) >"$work/libsodium.log" 2>&1; then
    echo "building libsodium failed, see $work/libsodium.log" >&2
    exit 1
fi

echo "$versions built in $(($(date +%s) - start)) s" >"$prefix/.done"
cat "$prefix/.done" >&2
rm -rf "$work"
echo "$prefix"
