#!/usr/bin/env bash
# The module on 32-bit x86 with the musl C library. No distribution reached
# here packages PyPy for musl, so the interpreter is a CPython built against
# musl from Debian's source package, once, inside the i386 root of
# scripts/host_root.sh, and reused while complete. The module is built with
# the project's CMake and scripts/zig-musl.cmake (zig's clang and libc++ for
# x86-linux-musl), loaded there, and the whole Python suite runs under it.
#   scripts/host_musl32.sh [test]       make or reuse the interpreter, run the suite
#   scripts/host_musl32.sh python       only make or reuse the interpreter
#   scripts/host_musl32.sh run CMD...   a command in the root with the interpreter first on PATH
# zlib is built against musl for it too; it has no ctypes or ssl (their
# libraries are glibc builds). pytest and hypothesis are unpacked wheels
# on PYTHONPATH.
set -euo pipefail

# shellcheck source=host_root.sh
. "$(dirname "$0")/host_root.sh"
# shellcheck source=zig_wrappers.sh
. "$(dirname "$0")/zig_wrappers.sh"
what=${1:-test}
[ $# -gt 0 ] && shift

# Folders inside the root.
musl_home=/opt/kalvorn-musl
python_prefix=$musl_home/python
zig_home=$musl_home/ziglang
wrappers=$musl_home/bin
python_done=$root$musl_home/.python-complete
zig_done=$root$musl_home/.zig-complete

# The upstream version of a package that the root has installed: no epoch,
# no Debian revision.
upstream_version() {
    in_root dpkg-query -W -f='${Version}' "$1" | sed 's/-[^-]*$//; s/^[0-9]*://'
}

# A source package's original tarball from the mirror, kept in the cache;
# prints its path.
fetch_source() {
    local package=$1 version=$2 sources=$cache/sources ext name mirror
    mkdir -p "$sources"
    for ext in xz gz bz2; do
        name=${package}_$version.orig.tar.$ext
        if [ -f "$sources/$name" ]; then
            echo "$sources/$name"
            return
        fi
    done
    host_tools
    mirror=$(debian_mirror)
    for ext in xz gz bz2; do
        name=${package}_$version.orig.tar.$ext
        if curl -fsSL --retry 3 -o "$sources/$name.part" "$mirror/pool/main/${package:0:1}/$package/$name"; then
            mv "$sources/$name.part" "$sources/$name"
            log "downloaded $name" >&2
            echo "$sources/$name"
            return
        fi
        rm -f "$sources/$name.part"
    done
    echo "no original tarball of $package $version on the mirror" >&2
    return 1
}

# configure compares `$CC --print-multiarch`, which musl-gcc answers with
# glibc's triplet, with its own; the wrapper answers nothing to that flag.
cc_wrapper='#!/bin/sh
[ "$*" = --print-multiarch ] && exit 0
exec musl-gcc "$@"
'

# zlib (which hypothesis imports) built against musl first, linked into
# the interpreter's zlib module.
build_script='
set -e
cd /tmp/kalvorn-cpython
tar -xf "$(basename "$ZLIB_TARBALL")"
cd zlib-*/
CC=$WRAPPERS/musl-cc CFLAGS="-O2 -fPIC" ./configure --static --prefix="$HOME_DIR/zlib" > ../zlib.log 2>&1
make -j"$JOBS" install >> ../zlib.log 2>&1
cd ..
tar -xf "$(basename "$PYTHON_TARBALL")"
cd Python-*/
CC=$WRAPPERS/musl-cc ZLIB_CFLAGS="-I$HOME_DIR/zlib/include" ZLIB_LIBS="-L$HOME_DIR/zlib/lib -lz" \
    ./configure --prefix="$PREFIX" --without-ensurepip --disable-test-modules > ../configure.log 2>&1
make -j"$JOBS" > ../make.log 2>&1
make install > ../install.log 2>&1
'

make_python() {
    local version zlib_version want
    version=$(upstream_version python3.13)
    zlib_version=$(upstream_version zlib1g)
    want="python3.13 $version, zlib $zlib_version"
    if [ -f "$python_done" ] && [ "$(cat "$python_done")" = "$want" ]; then
        log "reusing the musl CPython $version at $root$python_prefix"
        return
    fi
    local start=$SECONDS python_tarball zlib_tarball
    python_tarball=$(fetch_source python3.13 "$version")
    zlib_tarball=$(fetch_source zlib "$zlib_version")
    mkdir -p "$root$wrappers"
    printf '%s' "$cc_wrapper" > "$root$wrappers/musl-cc"
    chmod 755 "$root$wrappers/musl-cc"
    log "building CPython $version against musl (takes a few minutes)"
    rm -rf "$root$python_prefix" "$root$musl_home/zlib" "$root/tmp/kalvorn-cpython" "$python_done"
    mkdir -p "$root/tmp/kalvorn-cpython"
    cp "$python_tarball" "$zlib_tarball" "$root/tmp/kalvorn-cpython/"
    if ! in_root env JOBS="$jobs" WRAPPERS="$wrappers" HOME_DIR="$musl_home" PREFIX="$python_prefix" \
        PYTHON_TARBALL="$python_tarball" ZLIB_TARBALL="$zlib_tarball" bash -c "$build_script"; then
        tail -n 40 "$root"/tmp/kalvorn-cpython/*.log >&2
        exit 1
    fi
    rm -rf "$root/tmp/kalvorn-cpython"
    echo "$want" > "$python_done"
    log "musl CPython $version ready in $((SECONDS - start)) s"
}

# zig for i386 (the ziglang wheel, unpacked) and the compiler wrappers that
# scripts/zig-musl.cmake expects, with zig's cache kept in the root.
make_zig() {
    if [ -f "$zig_done" ] && [ -x "$root$zig_home/zig" ]; then
        return
    fi
    local wheels=$cache/zig-i686
    log "downloading zig for i686"
    rm -rf "$wheels" "$root$zig_home"
    mkdir -p "$wheels" "$root$zig_home" "$root$wrappers"
    python3 -m pip download -q --only-binary=:all: --no-deps --platform manylinux_2_12_i686 \
        -d "$wheels" ziglang 2> >(grep -v 'is ignored: it is neither a file nor a directory' >&2)
    python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
        "$(ls "$wheels"/ziglang-*.whl)" "$root$musl_home"
    chmod 755 "$root$zig_home/zig"
    write_zig_wrappers "$root$wrappers" "$musl_home/zig-cache" "$zig_home/zig"
    rm -rf "$wheels"
    basename "$(ls "$root$zig_home"/../ziglang-*.dist-info -d)" > "$zig_done"
}

# Runs in the root: the pure-Python dependencies unpacked (by the root's
# CPython: this one has no zlib), the module built
# with the project's CMake for x86-linux-musl, checked to load there, then
# the suite.
inner_script='
set -eu
base=$1 prefix=$2 wrappers=$3 jobs=$4
python=$prefix/bin/python3
site=$base/site
mkdir -p "$site"
for wheel in $(ls "$base"/wheels/*.whl | sort -V); do
    /usr/bin/python3 -c "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])" "$wheel" "$site"
done
echo "== musl: building the module"
build_start=$(date +%s)
cmake -S "$base/kalvorn_py" -B "$base/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$base/kalvorn_py/scripts/zig-musl.cmake" -DKALVORN_ZIG_WRAPPERS="$wrappers" \
    -DKALVORN_BUILD_PYTHON=ON -DKALVORN_BUILD_TESTS=OFF -DPython_EXECUTABLE="$python" > "$base/cmake.log" 2>&1 ||
    { cat "$base/cmake.log"; exit 1; }
cmake --build "$base/build" -j "$jobs"
module=$(ls "$base"/build/python_module/kalvorn_py*.so)
echo "== musl: built $(basename "$module") in $(( $(date +%s) - build_start )) s"
if readelf -d "$module" | grep -q STATIC_TLS; then
    echo "== musl: the module is marked STATIC_TLS, which musl cannot load"
    exit 1
fi
mkdir -p "$base/run"
cd "$base/run"
export PYTHONPATH="$base/build/python_module:$site" PYTHONDONTWRITEBYTECODE=1
"$python" -c "import platform, struct, sys, kalvorn_py; print(\"== %s %s, %d-bit, %s, module from %s\" % (platform.python_implementation(), sys.version.split()[0], struct.calcsize(\"P\") * 8, platform.machine(), kalvorn_py.__file__))"
loader=$(readelf -l "$python" | sed -n "s/.*interpreter: \(.*\)]/\1/p")
echo "== musl: interpreter loader $loader"
test_start=$(date +%s)
status=0
"$python" -m pytest -q -p no:cacheprovider -rs "$base/kalvorn_py/python_module/tests" || status=$?
echo "== musl: suite ran in $(( $(date +%s) - test_start )) s"
exit $status
'

case $what in
    python)
        make_root
        make_python
        ;;
    run)
        make_root > /dev/null
        make_python > /dev/null
        in_root env PATH="$python_prefix/bin:/usr/bin:/bin" "$@"
        ;;
    test)
        start=$SECONDS
        make_root
        make_python
        make_zig
        fetch_wheels
        scratch_dir
        in_root bash -c "$inner_script" inner "${scratch#"$root"}" "$python_prefix" "$wrappers" "$jobs"
        log "musl suite passed in $((SECONDS - start)) s"
        ;;
    *)
        echo "usage: scripts/host_musl32.sh [test|python|run CMD...]" >&2
        exit 2
        ;;
esac
