#!/usr/bin/env bash
# Builds what a benchmark needs and runs it; prints figures, never fails on them.
#   scripts/bench.sh python [bench/run.py options]    kalvorn_py.parse against CPython floors
#   scripts/bench.sh cpp [Google Benchmark flags]      parse_statement against a line count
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

case $what in
    python)
        if [ ! -f "$root/pyproject.toml" ]; then
            echo "no pyproject.toml yet: the kalvorn_py module cannot be built" >&2
            exit 2
        fi
        venv="$out/venv"
        [ -x "$venv/bin/python" ] || "$python" -m venv "$venv"
        CMAKE_BUILD_PARALLEL_LEVEL=$jobs "$venv/bin/python" -m pip install -q "$root"
        # Run from outside the source tree, so the installed module is the one imported.
        cd "$out"
        exec "$venv/bin/python" "$root/bench/run.py" "$@"
        ;;
    cpp)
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
        host=$root/scripts/host_pypy32.sh
        cache=${KALVORN_HOST_CACHE:-/var/cache/kalvorn_py}
        if [ ! -x "$host" ]; then
            echo "scripts/host_pypy32.sh is missing: it makes the 32-bit root" >&2
            exit 2
        fi
        "$host" root
        if ! ls "$cache/wheels/"*.whl > /dev/null 2>&1; then
            echo "no build wheels in $cache/wheels yet: run scripts/host_pypy32.sh test once" >&2
            exit 2
        fi
        host_root=$cache/trixie-i386
        scratch=$(mktemp -d "$host_root/tmp/kalvorn-bench.XXXXXX")
        trap 'rm -rf "$scratch"' EXIT
        chmod 755 "$scratch"
        mkdir -p "$scratch/src" "$scratch/wheels"
        (cd "$root" && git ls-files -z --cached --others --exclude-standard |
            xargs -0 -I{} sh -c '[ -e "{}" ] && printf "%s\0" "{}"' | tar --null -T - -cf -) | tar -xf - -C "$scratch/src"
        cp "$cache/wheels/"*.whl "$scratch/wheels/"
        inner=${scratch#"$host_root"}
        "$host" run /bin/sh -c '
            set -e
            base=$1 jobs=$2
            shift 2
            for interp in pypy3 python3; do
                venv=$base/venv-$interp
                /usr/bin/$interp -m venv "$venv"
                CMAKE_BUILD_PARALLEL_LEVEL=$jobs "$venv/bin/python" -m pip -q --disable-pip-version-check \
                    install --no-index --find-links "$base/wheels" "$base/src"
                (cd "$base" && "$venv/bin/python" "$base/src/bench/read_bench.py" "$@")
                echo
            done' inner "$inner" "$jobs" "$@"
        ;;
    *)
        echo "usage: scripts/bench.sh python|cpp|read|host [options]" >&2
        exit 2
        ;;
esac
