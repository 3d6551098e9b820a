# Shared by the host scripts (host_pypy32.sh, host_musl32.sh); sourced, not
# run. A Debian trixie i386 root, made once and kept in a machine-wide
# cache, and the means to run commands in it and to bring the project in.
#   KALVORN_HOST_CACHE     cache folder (default: /var/cache/kalvorn_py)
#   KALVORN_DEBIAN_MIRROR  Debian mirror (default: read from this machine's apt sources)
#   KALVORN_JOBS           parallel compiles (default: 2)
# Needs root, and a kernel that runs i386 binaries; debootstrap, curl and
# util-linux (unshare, setarch) are installed when missing.

project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${KALVORN_HOST_CACHE:-/var/cache/kalvorn_py}
root=$cache/trixie-i386
jobs=${KALVORN_JOBS:-2}
suite=trixie
# PyPy and CPython with what builds the module for them; musl and what
# builds a CPython against it (scripts/host_musl32.sh).
packages=(pypy3 pypy3-dev pypy3-venv python3 python3-dev python3-venv g++ cmake ninja-build
          ca-certificates procps musl musl-dev musl-tools xz-utils make)
# The marker says the root is whole and names the packages installed; a
# list that names more installs the rest instead of trusting an older root.
marker=$root/.kalvorn-complete

log() { echo "== $*"; }

# What the host scripts run on this machine, installed when missing.
host_tools() {
    # shellcheck source=packages.sh
    . "$project/scripts/packages.sh"
    install_missing_packages debootstrap curl util-linux
}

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

# The wanted packages that the marker does not name.
missing_packages() {
    local have=" " p
    [ -f "$marker" ] && have=" $(cat "$marker") "
    for p in "${packages[@]}"; do
        [[ $have == *" $p "* ]] || echo "$p"
    done
}

make_root() {
    local missing
    missing=$(missing_packages)
    if [ -f "$marker" ] && [ -z "$missing" ]; then
        log "reusing the $suite i386 root at $root"
        return
    fi
    host_tools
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
    # shellcheck disable=SC2086
    log "installing" $missing "in the root"
    # shellcheck disable=SC2086
    in_root sh -c "export DEBIAN_FRONTEND=noninteractive; apt-get update -q > /dev/null &&
        apt-get install -y -q --no-install-recommends $(echo $missing) > /dev/null && apt-get clean"
    echo "${packages[*]}" > "$marker"
    log "root ready in $((SECONDS - start)) s"
}

# Pure-Python build and test dependencies, fetched with this machine's pip
# into the cache.
fetch_wheels() {
    local wheels=$cache/wheels reqs stamp
    reqs=$(python3 - "$project" << 'PY'
import pathlib, sys, tomllib
root = pathlib.Path(sys.argv[1])
build = tomllib.loads((root / "pyproject.toml").read_text())["build-system"]["requires"]
tests = [l.strip() for l in (root / "python_module/tests/requirements.txt").read_text().splitlines()
         if l.strip() and not l.startswith("#")]
print("\n".join(build + tests))
PY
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

# A scratch folder in the root for this run, removed on exit, with the
# project copied in.
scratch=""
scratch_dir() {
    scratch=$(mktemp -d "$root/tmp/kalvorn.XXXXXX")
    chmod 755 "$scratch"
    trap 'rm -rf "$scratch"' EXIT
    copy_project "$scratch"
}
