#!/usr/bin/env bash
# The code on a C library without glibc's extras: the parser core and its
# GoogleTest tests built for 32-bit x86 Linux with musl (zig's clang, from
# the ziglang package) and run as static binaries; every binding source
# compiled for that target against PyPy's headers from the i386 root that
# scripts/host_pypy32.sh makes (no PyPy for musl can run here); then the
# module linked for that target, loaded in a musl CPython and put through
# the whole Python suite (scripts/host_musl32.sh).
#   KALVORN_MUSL_BUILD_DIR  build folder (default: build/musl)
#   KALVORN_JOBS            parallel compiles (default: 2)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${KALVORN_MUSL_BUILD_DIR:-$root/build/musl}
jobs=${KALVORN_JOBS:-2}
target=x86-linux-musl
mkdir -p "$out"
out=$(cd "$out" && pwd)

# zig from PyPI in its own venv, kept with the build.
venv=$out/zig-venv
if ! "$venv/bin/python" -m ziglang version > /dev/null 2>&1; then
    echo "== installing ziglang"
    rm -rf "$venv"
    python3 -m venv "$venv"
    "$venv/bin/python" -m pip install -q ziglang
fi
echo "== zig $("$venv/bin/python" -m ziglang version), target $target"

wrappers=$out/wrappers
# shellcheck source=zig_wrappers.sh
. "$root/scripts/zig_wrappers.sh"
write_zig_wrappers "$wrappers" "$out/zig-cache" "\"$venv/bin/python\" -m ziglang"
export ZIG_GLOBAL_CACHE_DIR=$out/zig-cache ZIG_LOCAL_CACHE_DIR=$out/zig-cache

echo "== core tests: $target"
core=$out/core
cmake -S "$root" -B "$core" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/scripts/zig-musl.cmake" -DKALVORN_ZIG_WRAPPERS="$wrappers" \
    -DKALVORN_BUILD_TESTS=ON -DKALVORN_BUILD_PYTHON=OFF -Wno-dev > /dev/null
cmake --build "$core" -j "$jobs"
binary=$core/statement_parser/statement_parser_tests
file_says=$(file -b "$binary" 2> /dev/null || true)
echo "== test binary: ${file_says:-$(head -c 5 "$binary" | od -An -c | tr -s ' ')}"
ctest --test-dir "$core" --output-on-failure -j "$jobs"

# The binding: every source compiled for the same target against PyPy's
# headers (zig's driver wants an object file, so one is made).
host_root=$("$root/scripts/host_pypy32.sh" root-path)
"$root/scripts/host_pypy32.sh" root > /dev/null
pypy=$(cd "$host_root/usr/include" && ls -d pypy3.* | sort -V | tail -n 1)
objects=$out/binding-objects
mkdir -p "$objects"
status=0
echo "== binding sources, $target, against $pypy headers"
for source in "$root"/python_module/src/*.cpp; do
    if ! "$wrappers/zig-c++" -std=c++20 -c -fPIC -Wall -Wextra -o "$objects/$pypy-$(basename "$source" .cpp).o" \
        -I"$root/statement_parser/src" -isystem "$host_root/usr/include/$pypy" "$source"; then
        echo "== FAILED: $(basename "$source") against $pypy"
        status=1
    fi
done
[ $status -eq 0 ] || exit 1

# The module itself, linked and loaded under musl, with its suite.
"$root/scripts/host_musl32.sh" test
echo "== musl check passed"
