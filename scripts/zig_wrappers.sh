# Sourced by scripts/musl_check.sh and scripts/host_musl32.sh, not run.
#   write_zig_wrappers DIR CACHE ZIG...
# Writes DIR/zig-cc, zig-c++, zig-ar and zig-ranlib, which run the command
# ZIG... with the tool's name (the compilers for x86-linux-musl) and keep
# zig's cache in CACHE; scripts/zig-musl.cmake takes DIR. CACHE and ZIG are
# paths as the wrappers will see them.
write_zig_wrappers() {
    local dir=$1 zig_cache=$2 tool args
    shift 2
    mkdir -p "$dir"
    for tool in cc c++ ar ranlib; do
        case $tool in
            cc | c++) args="$tool -target x86-linux-musl" ;;
            *) args=$tool ;;
        esac
        printf '#!/bin/sh\nexport ZIG_GLOBAL_CACHE_DIR="%s" ZIG_LOCAL_CACHE_DIR="%s"\nexec %s %s "$@"\n' \
            "$zig_cache" "$zig_cache" "$*" "$args" > "$dir/zig-$tool"
        chmod 755 "$dir/zig-$tool"
    done
}
