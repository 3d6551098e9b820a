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
#   KALVORN_HOST_CACHE     cache folder (default: /var/cache/kalvorn_py)
#   KALVORN_DEBIAN_MIRROR  Debian mirror (default: read from this machine's apt sources)
#   KALVORN_JOBS           parallel compiles (default: 2)
# Needs root, debootstrap, unshare and a kernel that runs i386 binaries.
set -euo pipefail

project=$(cd "$(dirname "$0")/.." && pwd)
cache=${KALVORN_HOST_CACHE:-/var/cache/kalvorn_py}
root=$cache/trixie-i386
jobs=${KALVORN_JOBS:-2}
suite=trixie
packages=(pypy3 pypy3-dev pypy3-venv python3 python3-dev python3-venv g++ cmake ninja-build
          ca-certificates procps)
# The marker says the root is whole; it names the packages, so a longer list
# installs the rest instead of trusting an older root.
marker=$root/.kalvorn-complete
what=${1:-test}
[ $# -gt 0 ] && shift

log() { echo "== $*"; }

# The Debian archive this machine's apt uses: the first URI, from the
# deb822 sources or the one-line lists, that carries the wanted suite.
debian_mirror() {
    if [ -n "${KALVORN_DEBIAN_MIRROR:-}" ]; then
        echo "$KALVORN_DEBIAN_MIRROR"
        return
    fi
    local uris=() uri
    mapfile -t uris < <(
        {
            cat /etc/apt/sources.list.d/*.sources 2> /dev/null | awk 'tolower($1) == "uris:" { for (i = 2; i <= NF; i++) print $i }'
            cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2> /dev/null |
                awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { print $i; break } }'
        } | grep -v -- '-security' | awk '!seen[$0]++')
    for uri in "${uris[@]}"; do
        uri=${uri%/}
        if curl -fsSL --max-time 30 -o /dev/null "$uri/dists/$suite/Release"; then
            echo "$uri"
            return
        fi
    done
    echo "no apt source of this machine carries Debian $suite; set KALVORN_DEBIAN_MIRROR" >&2
    return 1
}

# Runs "$@" inside the root in a private mount namespace, so the mounts of
# /proc and /dev vanish with it even when the script is killed, and two runs
# never unmount each other's.
in_root() {
    unshare --mount --propagation private -- bash -c '
        set -e
        root=$1
        shift
        cleanup() { umount -l "$root/dev" 2> /dev/null || true; umount "$root/proc" 2> /dev/null || true; }
        trap cleanup EXIT
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount --make-rslave "$root/dev"
        cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2> /dev/null || true
        setarch i686 chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
    ' in_root "$root" "$@"
}

make_root() {
    local want="${packages[*]}"
    if [ -f "$marker" ] && [ "$(cat "$marker")" = "$want" ]; then
        log "reusing the $suite i386 root at $root"
        return
    fi
    local start=$SECONDS
    mkdir -p "$cache"
    if [ ! -x "$root/usr/bin/apt-get" ] || [ ! -f "$root/.kalvorn-bootstrapped" ]; then
        local mirror
        mirror=$(debian_mirror)
        log "making a $suite i386 root at $root"
        rm -rf "$root"
        debootstrap --arch=i386 --variant=minbase "$suite" "$root" "$mirror" > "$cache/debootstrap.log" 2>&1 ||
            { tail -n 30 "$cache/debootstrap.log" >&2; exit 1; }
        touch "$root/.kalvorn-bootstrapped"
    fi
    log "installing ${packages[*]} in the root"
    in_root sh -c "export DEBIAN_FRONTEND=noninteractive; apt-get update -q > /dev/null &&
        apt-get install -y -q --no-install-recommends ${packages[*]} > /dev/null && apt-get clean"
    echo "$want" > "$marker"
    log "root ready in $((SECONDS - start)) s"
}

# Pure-Python build and test dependencies, fetched with this machine's pip
# and installed offline in the root.
fetch_wheels() {
    local wheels=$cache/wheels reqs stamp
    reqs=$(python3 - "$project" << 'EOF'
import pathlib, sys, tomllib
root = pathlib.Path(sys.argv[1])
build = tomllib.loads((root / "pyproject.toml").read_text())["build-system"]["requires"]
tests = [l.strip() for l in (root / "python_module/tests/requirements.txt").read_text().splitlines()
         if l.strip() and not l.startswith("#")]
print("\n".join(build + tests))
EOF
)
    stamp=$(echo "$reqs" | md5sum | cut -c1-16)
    if [ -f "$wheels/.stamp" ] && [ "$(cat "$wheels/.stamp")" = "$stamp" ]; then
        return
    fi
    log "downloading the build and test dependencies"
    rm -rf "$wheels"
    mkdir -p "$wheels"
    local version
    for version in 3.11 3.13; do
        # shellcheck disable=SC2086
        python3 -m pip download -q --only-binary=:all: --python-version "$version" --implementation py \
            --abi none --platform any -d "$wheels" $reqs 2> >(grep -v 'is ignored: it is neither a file nor a directory' >&2)
    done
    echo "$stamp" > "$wheels/.stamp"
}

# The project's files, as git sees them (tracked and new, not ignored), and
# the shared sample statements beside them as the suite expects.
copy_project() {
    local dest=$1
    mkdir -p "$dest/kalvorn_py"
    if git -C "$project" rev-parse --git-dir > /dev/null 2>&1; then
        (cd "$project" && git ls-files -z --cached --others --exclude-standard |
            xargs -0 -I{} sh -c '[ -e "{}" ] && printf "%s\0" "{}"' | tar --null -T - -cf -) |
            tar -xf - -C "$dest/kalvorn_py"
    else
        tar -C "$project" --exclude='./build*' --exclude='./.venv*' --exclude='__pycache__' -cf - . |
            tar -xf - -C "$dest/kalvorn_py"
    fi
    if [ -d "$project/../shared/samples" ]; then
        mkdir -p "$dest/shared"
        cp -r "$project/../shared/samples" "$dest/shared/"
    fi
    mkdir -p "$dest/wheels"
    cp "$cache/wheels/"*.whl "$dest/wheels/"
}

# A scratch folder in the root for this run, removed on exit.
scratch=""
scratch_dir() {
    scratch=$(mktemp -d "$root/tmp/kalvorn.XXXXXX")
    chmod 755 "$scratch"
    trap 'rm -rf "$scratch"' EXIT
    copy_project "$scratch"
}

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
