#!/usr/bin/env bash
# Builds the libFuzzer targets parse_fuzz and hook_fuzz with clang, ASan and
# UBSan, straight from the parser core's sources, so the main CMake build
# stays with g++.
#   KALVORN_FUZZ_BUILD_DIR  output directory (default: build-fuzz)
#   CLANGXX                 the compiler (default: clang++)
#   KALVORN_JOBS            parallel compiles (default: 2)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${KALVORN_FUZZ_BUILD_DIR:-$root/build-fuzz}
cxx=${CLANGXX:-clang++}
jobs=${KALVORN_JOBS:-2}
mkdir -p "$out/obj"

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all
       -I"$root/statement_parser/src" -I"$root/fuzz")
# libstdc++ 12 offers <source_location> only to compilers that have
# __builtin_source_location, which clang 14 lacks; the CMake build makes the
# same check.
if ! printf '#include <source_location>\nint main() { return std::source_location::current().line(); }\n' |
        "$cxx" -std=c++20 -x c++ -fsyntax-only - 2> /dev/null; then
    flags+=(-I"$root/statement_parser/compat")
fi

# Rebuild everything when any header, this script or the compiler changed.
stamp="$out/obj/flags"
wanted="$("$cxx" --version | head -1) ${flags[*]}"
newest_header=$(ls -t "$root"/statement_parser/src/parser/*.h "$root"/statement_parser/src/parser/*.inc \
                    "$root"/fuzz/*.h "$0" 2> /dev/null | head -1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ] || [ "$newest_header" -nt "$stamp" ]; then
    rm -f "$out"/obj/*.o
    printf '%s' "$wanted" > "$stamp"
fi

export cxx out
export flags_line="${flags[*]}"
compile() {
    local src=$1 obj
    obj="$out/obj/$(basename "$src" .cpp).o"
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
        # shellcheck disable=SC2086
        "$cxx" $flags_line -fsanitize=fuzzer-no-link -c "$src" -o "$obj"
    fi
}
export -f compile
# shellcheck disable=SC2012
ls "$root"/statement_parser/src/parser/*.cpp | xargs -P "$jobs" -I{} bash -c 'compile "$@"' _ {}
# Objects of sources that are gone would otherwise still be linked.
for obj in "$out"/obj/*.o; do
    [ -f "$root/statement_parser/src/parser/$(basename "$obj" .o).cpp" ] || rm -f "$obj"
done

for target in parse_fuzz hook_fuzz; do
    "$cxx" "${flags[@]}" -fsanitize=fuzzer "$root/fuzz/$target.cpp" "$out"/obj/*.o -o "$out/$target"
done
echo "built $out/parse_fuzz and $out/hook_fuzz"
