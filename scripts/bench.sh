#!/usr/bin/env bash
# Builds what a benchmark needs and runs it; prints figures, never fails on them.
#   scripts/bench.sh python [bench/run.py options]    kalvorn_py.parse against CPython floors
#   scripts/bench.sh cpp [Google Benchmark flags]      parse_statement against a line count
#   scripts/bench.sh instructions [bench/instructions.py options]
#                                                      the same floors in instructions, under callgrind
#   scripts/bench.sh read [bench/read_bench.py options] parse and reading everything against a
#                                                      pure-Python reader, with this python
#   scripts/bench.sh host [bench/read_bench.py options] the same under PyPy and CPython on 32-bit
#                                                      x86, in the root of scripts/host_pypy32.sh
#   KALVORN_BENCH_BUILD_DIR  build directory (default: build-bench)
#   KALVORN_JOBS             parallel compiles (default: 2)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${KALVORN_BENCH_BUILD_DIR:-$root/build-bench}
jobs=${KALVORN_JOBS:-2}
python=${PYTHON:-python3}
what=${1:-}
[ $# -gt 0 ] && shift

install_module() {  # into $venv, from the source tree; arguments go to pip
    if [ ! -f "$root/pyproject.toml" ]; then
        echo "no pyproject.toml yet: the kalvorn_py module cannot be built" >&2
        exit 2
    fi
    venv="$out/venv"
    mkdir -p "$out"
    [ -x "$venv/bin/python" ] || "$python" -m venv "$venv"
    CMAKE_BUILD_PARALLEL_LEVEL=$jobs "$venv/bin/python" -m pip install -q "$@" "$root"
}

case $what in
    python)
        install_module
        # Run from outside the source tree, so the installed module is the one imported.
        cd "$out"
        exec "$venv/bin/python" "$root/bench/run.py" "$@"
        ;;
    instructions)
        # shellcheck source=packages.sh
        . "$root/scripts/packages.sh"
        install_missing_packages valgrind
        # Symbols kept, so that callgrind_annotate names the module's functions.
        install_module -C install.strip=false
        cd "$out"
        exec "$venv/bin/python" "$root/bench/instructions.py" --out "$out/callgrind" "$@"
        ;;
    cpp)
        # shellcheck source=packages.sh
        . "$root/scripts/packages.sh"
        install_missing_packages libbenchmark-dev
        cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALVORN_BUILD_TESTS=OFF \
            -DKALVORN_BUILD_PYTHON=OFF -DKALVORN_BUILD_BENCH=ON > /dev/null
        cmake --build "$out" -j "$jobs" --target parse_bench
        data="$out/data"
        files=()
        for enc in utf-8 cp1251; do
            for n in 1000 10000 100000; do
                files+=("$data/statement-$n-$enc.txt")
            done
        done
        for f in "${files[@]}"; do
            if [ ! -f "$f" ] || [ "$root/bench/generate.py" -nt "$f" ]; then
                "$python" "$root/bench/generate.py" --out "$data"
                break
            fi
        done
        exec "$out/bench/parse_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=false \
            "$@" "${files[@]}"
        ;;
    read)
        venv="$out/venv"
        [ -x "$venv/bin/python" ] || "$python" -m venv "$venv"
        CMAKE_BUILD_PARALLEL_LEVEL=$jobs "$venv/bin/python" -m pip install -q "$root"
        cd "$out"
        exec "$venv/bin/python" "$root/bench/read_bench.py" "$@"
        ;;
    host)
        exec "$root/scripts/host_pypy32.sh" bench read "$@"
        ;;
    *)
        echo "usage: scripts/bench.sh python|cpp|instructions|read|host [options]" >&2
        exit 2
        ;;
esac
