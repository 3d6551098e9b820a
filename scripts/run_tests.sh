#!/usr/bin/env bash
# Builds and runs every test: the parser core in a normal build, a 32-bit
# build, a sanitizer build and a clang build, then the Python module's suite
# in fresh virtual environments: against the module as built, against a
# sanitizer build of it, against a clang build, and under a debug CPython.
# Installs the Debian packages it needs first.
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
# The distribution's clang, whose standard library may hide <source_location>.
core clang -DCMAKE_CXX_COMPILER=clang++

# A venv of $venv_python (default: $python) with the test requirements and
# the module built with the given pip options.
module_venv() {
    local venv=$1
    shift
    [ -x "$venv/bin/python" ] || "${venv_python:-$python}" -m venv "$venv"
    "$venv/bin/python" -m pip install -q --upgrade pip
    "$venv/bin/python" -m pip install -q -r "$root/python_module/tests/requirements.txt"
    "$venv/bin/python" -m pip install -q "$@" "$root"
}

echo "== python module tests"
module_venv "$out/venv"
(cd "$out" && "$out/venv/bin/python" -m pytest -q "$root/python_module/tests")

# The interpreter itself is not instrumented: the sanitizers' runtimes are
# preloaded, as they must come first, and its own allocator is plain malloc
# so that every object's memory is watched. Its leaks at exit are not ours.
# Only Python-level output is captured, so that a report which ends the
# process still reaches the terminal.
echo "== python module tests under AddressSanitizer and UndefinedBehaviorSanitizer"
module_venv "$out/venv-sanitizers" -C cmake.define.KALVORN_SANITIZE=ON -C cmake.build-type=RelWithDebInfo
cxx=${CXX:-c++}
(cd "$out" && env LD_PRELOAD="$("$cxx" -print-file-name=libasan.so) $("$cxx" -print-file-name=libubsan.so)" \
    PYTHONMALLOC=malloc ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$out/venv-sanitizers/bin/python" -m pytest -q -p no:cacheprovider --capture=sys "$root/python_module/tests")
echo "== python module tests, the module built with clang"
CC=clang CXX=clang++ module_venv "$out/venv-clang"
(cd "$out" && "$out/venv-clang/bin/python" -m pytest -q -p no:cacheprovider "$root/python_module/tests")

# Debian's debug CPython: the module is built with Py_DEBUG there, so the
# interpreter counts its references and checks its use of the C API, and
# the suite checks that the total count stays flat.
echo "== python module tests under a debug CPython, with -X dev"
venv_python=python3-dbg module_venv "$out/venv-debug"
(cd "$out" && "$out/venv-debug/bin/python" -X dev -m pytest -q -p no:cacheprovider "$root/python_module/tests")
echo "== all tests passed"
