#!/usr/bin/env bash
# Builds and runs every test: the parser core in a normal build, a 32-bit
# build and a sanitizer build, then the Python module's suite in a fresh
# virtual environment. Installs the Debian packages it needs first.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=packages.sh
. "$root/scripts/packages.sh"
install_missing_packages
out=${KALVORN_TEST_BUILD_DIR:-$root/build/tests}
jobs=${KALVORN_JOBS:-2}
python=${PYTHON:-python3}

core() {
    local name=$1
    shift
    echo "== core tests: $name"
    cmake -S "$root" -B "$out/$name" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKALVORN_BUILD_TESTS=ON -DKALVORN_BUILD_PYTHON=OFF -Wno-dev "$@" > /dev/null
    cmake --build "$out/$name" -j "$jobs"
    ctest --test-dir "$out/$name" --output-on-failure -j "$jobs"
}

core native
core m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_C_FLAGS=-m32
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 core sanitizers -DKALVORN_SANITIZE=ON

if [ -f "$root/pyproject.toml" ]; then
    echo "== python module tests"
    venv="$out/venv"
    [ -x "$venv/bin/python" ] || "$python" -m venv "$venv"
    "$venv/bin/python" -m pip install -q --upgrade pip
    "$venv/bin/python" -m pip install -q -r "$root/python_module/tests/requirements.txt"
    "$venv/bin/python" -m pip install -q "$root"
    (cd "$out" && "$venv/bin/python" -m pytest -q "$root/python_module/tests")
fi
echo "== all tests passed"
