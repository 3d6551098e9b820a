#!/usr/bin/env bash
# The module on its intended host, PyPy 3.11 on 32-bit x86: a Debian trixie
# i386 root, made once and kept in a machine-wide cache, where the module is
# built with `pip install .` and the Python suite runs under PyPy and under
# the root's 32-bit CPython.
#   scripts/host_pypy32.sh [test]          make or reuse the root, run both suites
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
# offline, then the given step ("test" or "bench ARGS").
inner_script='
set -eu
base=$1 interp=$2 name=$3 step=$4
shift 4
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
if [ "$step" = test ]; then
    "$venv/bin/python" -c "import platform, struct, sys; print(\"== %s %s, %d-bit, %s\" % (platform.python_implementation(), sys.version.split()[0], struct.calcsize(\"P\") * 8, platform.machine()))"
    test_start=$(date +%s)
    status=0
    "$venv/bin/python" -m pytest -q -p no:cacheprovider "$base/kalvorn_py/python_module/tests" || status=$?
    echo "== $name: suite ran in $(( $(date +%s) - test_start )) s"
    exit $status
else
    bench=$1
    shift
    "$venv/bin/python" "$base/kalvorn_py/bench/$bench" "$@"
fi
'

interpreters=("pypy3 pypy-i386" "python3 cpython-i386")

run_step() {
    local step=$1
    shift
    local entry interp name status=0 failed=()
    for entry in "${interpreters[@]}"; do
        read -r interp name <<< "$entry"
        local inner=${scratch#"$root"}
        if ! in_root env JOBS="$jobs" bash -c "$inner_script" inner "$inner" "/usr/bin/$interp" "$name" "$step" "$@"; then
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
