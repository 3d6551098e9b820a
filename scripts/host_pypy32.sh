#!/usr/bin/env bash
# The module on its intended host, PyPy 3.11 on 32-bit x86: a Debian trixie
# i386 root, made once and kept in a machine-wide cache, where the module is
# built with `pip install .` and the Python suite runs under PyPy and under
# the root's 32-bit CPython; then once more under that CPython, with the
# module built where the C++ runtime's static archive is missing.
#   scripts/host_pypy32.sh [test]          make or reuse the root, run the three suites
#   scripts/host_pypy32.sh root            only make or reuse the root
#   scripts/host_pypy32.sh root-path       print where the root is (made or not)
#   scripts/host_pypy32.sh run CMD...      run a command in the root (as root, i686)
#   scripts/host_pypy32.sh bench [run|read] [ARGS]
#                                          bench/run.py (or bench/read_bench.py) under PyPy,
#                                          then CPython, in the root
# The root, its cache and its settings: scripts/host_root.sh.
set -euo pipefail

# shellcheck source=host_root.sh
. "$(dirname "$0")/host_root.sh"
what=${1:-test}
[ $# -gt 0 ] && shift

# Runs in the root: a venv for the interpreter, the module installed
# offline, then the given step ("test" or "bench ARGS"). The runtime is
# "static" where the C++ runtime's archive is there to link in, or "shared"
# where it is hidden first: a copy of the compiler's library folder without
# libstdc++.a is mounted over the folder, in this run's private mount
# namespace only, so the root itself never changes.
inner_script='
set -eu
base=$1 interp=$2 name=$3 runtime=$4 step=$5
shift 5
if [ "$runtime" = shared ]; then
    gcc_dir=$(dirname "$(g++ -print-file-name=libstdc++.a)")
    cp -a "$gcc_dir/." "$base/gcc-without-archive"
    rm "$base/gcc-without-archive/libstdc++.a"
    mount --bind "$base/gcc-without-archive" "$gcc_dir"
    if [ "$(g++ -print-file-name=libstdc++.a)" != libstdc++.a ]; then
        echo "== $name: libstdc++.a is still found" >&2
        exit 1
    fi
    echo "== $name: libstdc++.a hidden"
fi
venv=$base/venv-$name
$interp -m venv "$venv"
pip="$venv/bin/python -m pip -q --disable-pip-version-check"
$pip install --no-index --find-links "$base/wheels" -r "$base/kalvorn_py/python_module/tests/requirements.txt"
echo "== $name: building the module"
build_start=$(date +%s)
CMAKE_BUILD_PARALLEL_LEVEL=$JOBS $pip install --no-index --find-links "$base/wheels" "$base/kalvorn_py"
echo "== $name: built in $(( $(date +%s) - build_start )) s"
mkdir -p "$base/run-$name"
cd "$base/run-$name"
module=$("$venv/bin/python" -c "import kalvorn_py; print(kalvorn_py.__file__)")
needed=$(readelf -d "$module" | grep -c "(NEEDED).*\[libstdc++\.so\.6\]" || true)
if [ "$runtime" = shared ] && [ "$needed" -ne 1 ]; then
    echo "== $name: the module does not need libstdc++.so.6" >&2
    exit 1
elif [ "$runtime" = static ] && [ "$needed" -ne 0 ]; then
    echo "== $name: the module needs libstdc++.so.6 although libstdc++.a is there" >&2
    exit 1
fi
echo "== $name: C++ runtime $runtime"
if [ "$step" = test ]; then
    "$venv/bin/python" -c "import platform, struct, sys; print(\"== %s %s, %d-bit, %s\" % (platform.python_implementation(), sys.version.split()[0], struct.calcsize(\"P\") * 8, platform.machine()))"
    test_start=$(date +%s)
    status=0
    "$venv/bin/python" -m pytest -q -p no:cacheprovider -rs "$base/kalvorn_py/python_module/tests" || status=$?
    echo "== $name: suite ran in $(( $(date +%s) - test_start )) s"
    exit $status
else
    bench=$1
    shift
    "$venv/bin/python" "$base/kalvorn_py/bench/$bench" "$@"
fi
'

# Interpreter, name, C++ runtime.
interpreters=("pypy3 pypy-i386 static" "python3 cpython-i386 static")
shared_runtime="python3 cpython-i386-shared-runtime shared"

run_step() {
    local step=$1
    shift
    local entry interp name runtime status=0 failed=() entries=("${interpreters[@]}")
    [ "$step" != test ] || entries+=("$shared_runtime")
    for entry in "${entries[@]}"; do
        read -r interp name runtime <<< "$entry"
        local inner=${scratch#"$root"}
        if ! in_root env JOBS="$jobs" bash -c "$inner_script" inner "$inner" "/usr/bin/$interp" "$name" "$runtime" "$step" "$@"; then
            failed+=("$name")
            status=1
        fi
    done
    for name in ${failed[@]+"${failed[@]}"}; do log "FAILED under $name"; done
    return $status
}

case $what in
    root)
        make_root
        ;;
    root-path)
        echo "$root"
        ;;
    run)
        make_root > /dev/null
        in_root "$@"
        ;;
    test)
        start=$SECONDS
        make_root
        fetch_wheels
        scratch_dir
        run_step test
        log "host suites passed in $((SECONDS - start)) s"
        ;;
    bench)
        bench=run.py
        case ${1:-} in
            run | read) [ "$1" = run ] || bench=read_bench.py; shift ;;
        esac
        make_root
        fetch_wheels
        scratch_dir
        run_step bench "$bench" "$@"
        ;;
    *)
        echo "usage: scripts/host_pypy32.sh [test|root|root-path|run CMD...|bench [run|read] [ARGS]]" >&2
        exit 2
        ;;
esac
