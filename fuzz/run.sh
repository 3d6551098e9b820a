#!/usr/bin/env bash
# Builds the fuzz targets, makes their seed corpora and runs each target for
# a bounded time, one after the other. Exits non-zero on any finding
# (crash, sanitizer report, leak, broken invariant, timeout, memory blow-up);
# the reproducer is left in $out/findings.
#   FUZZ_SECONDS            time per target (default: 60)
#   FUZZ_TARGETS            which targets (default: "parse_fuzz hook_fuzz")
#   KALVORN_FUZZ_BUILD_DIR  build and work directory (default: build-fuzz)
# Extra arguments go to libFuzzer (e.g. -jobs=2, -max_len=65536).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${KALVORN_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-parse_fuzz hook_fuzz}
export KALVORN_FUZZ_BUILD_DIR=$out

"$root/fuzz/build.sh"

rm -rf "$out/seeds"
python3 "$root/fuzz/make_corpus.py" "$out/seeds" --examples "$root/examples"
mkdir -p "$out/findings"

status=0
for target in $targets; do
    case $target in
        parse_fuzz) seeds=$out/seeds/parse ;;
        hook_fuzz) seeds=$out/seeds/hook ;;
        *) echo "unknown target $target" >&2; exit 2 ;;
    esac
    # Reproducers kept in the repository run first, as regressions.
    for kept in "$root/fuzz/findings/$target"-*; do
        [ -f "$kept" ] && cp "$kept" "$seeds/"
    done
    # The corpus grown by earlier runs is kept between runs.
    mkdir -p "$out/corpus/$target"
    echo "== $target for ${seconds}s"
    if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$out/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
            -print_final_stats=1 -artifact_prefix="$out/findings/$target-" "$@" \
            "$out/corpus/$target" "$seeds" 2> "$out/$target.log"; then
        status=1
        echo "FINDING in $target: see $out/$target.log and $out/findings/" >&2
        grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz invariant|terminate called|.*runtime error)' "$out/$target.log" \
            | head -20 >&2 || true
    fi
    grep -E '^stat::number_of_executed_units|^Done [0-9]+ runs' "$out/$target.log" || true
done
exit $status
