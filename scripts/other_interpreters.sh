#!/usr/bin/env bash
# Builds the module and runs the Python suite under every CPython of version
# 3.11 or later found on the machine besides the default one, and under PyPy
# when its Python version is 3.11 or later. Interpreters that the
# distribution offers but the machine lacks are installed first. Where there
# is none, it says so and succeeds.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${KALVORN_TEST_BUILD_DIR:-$root/build/tests}/interpreters
default=${PYTHON:-python3}
mkdir -p "$out"

sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
export DEBIAN_FRONTEND=noninteractive

have_apt() { command -v apt-cache > /dev/null 2>&1 && command -v apt-get > /dev/null 2>&1; }

apt_lists_read=0
candidate() {  # the version the distribution offers for a package, or nothing
    if [ "$apt_lists_read" -eq 0 ]; then
        apt_lists_read=1
        # apt-cache finds nothing before the lists were fetched once.
        if ! ls /var/lib/apt/lists/*_Packages* > /dev/null 2>&1; then
            $sudo_cmd apt-get update -q > /dev/null || true
        fi
    fi
    # apt takes a name with a "." for a pattern (python3.15 would match
    # postgresql-plpython3-15), so the name is anchored and checked.
    apt-cache policy "^${1//./\\.}\$" 2> /dev/null |
        awk -v name="$1:" '/^[^ ]/ { this = ($1 == name) } this && /Candidate:/ { if ($2 != "(none)") print $2 }'
}

installed() { dpkg -s "$1" > /dev/null 2>&1; }

apt_install() {  # by exact name and the offered version
    local exact=() p
    for p in "$@"; do exact+=("$p=$(candidate "$p")"); done
    echo "== installing ${exact[*]}"
    $sudo_cmd apt-get install -y -q --no-install-recommends "${exact[@]}" > /dev/null
}

# "<implementation> <major.minor> <real path of the executable>", or nothing.
describe() {
    "$1" -c 'import os, platform, sys; sys.stdout.write("%s %d.%d %s\n" % (platform.python_implementation(), sys.version_info[0], sys.version_info[1], os.path.realpath(sys.executable)))' 2> /dev/null || true
}

recent() {  # major.minor is 3.11 or later
    local major=${1%%.*} minor=${1#*.}
    [ "$major" -gt 3 ] || { [ "$major" -eq 3 ] && [ "$minor" -ge 11 ]; }
}

# The distribution's other CPythons: install those it offers.
if have_apt; then
    for minor in 12 13 14 15; do
        package=python3.$minor
        [ -n "$(candidate "$package")" ] || continue
        wanted=()
        for p in "$package" "$package-venv" "$package-dev"; do
            if ! installed "$p" && [ -n "$(candidate "$p")" ]; then wanted+=("$p"); fi
        done
        [ ${#wanted[@]} -eq 0 ] || apt_install "${wanted[@]}"
    done
fi

# The distribution's PyPy: its Python version is read from the package's
# file list before anything is installed.
pypy_note=""
if ! command -v pypy3 > /dev/null 2>&1 && have_apt && [ -n "$(candidate pypy3)" ]; then
    scratch=$(mktemp -d)
    pypy_version=$( (cd "$scratch" && apt-get download -q pypy3 > /dev/null 2>&1 && dpkg-deb -c ./*.deb) \
        | grep -o 'usr/lib/pypy3\.[0-9]*/' | head -n 1 | sed 's|usr/lib/pypy||; s|/||' || true)
    rm -rf "$scratch"
    if [ -z "$pypy_version" ]; then
        pypy_note="PyPy: the distribution offers pypy3, but its Python version could not be read; skipped"
    elif recent "$pypy_version"; then
        apt_install pypy3 pypy3-dev
    else
        pypy_note="PyPy: the distribution's pypy3 is Python $pypy_version, older than 3.11; skipped"
    fi
elif ! command -v pypy3 > /dev/null 2>&1; then
    pypy_note="PyPy: the distribution offers none; skipped"
fi

# Every interpreter on the machine.
candidates=()
for exe in /usr/bin/python3.* /usr/local/bin/python3.* /usr/bin/pypy3*; do
    case $exe in *-config | *m) continue ;; esac
    [ -x "$exe" ] && candidates+=("$exe")
done
pyenv_root=${PYENV_ROOT:-$HOME/.pyenv}
for dir in "$pyenv_root"/versions/*; do
    for name in python3 pypy3; do
        [ -x "$dir/bin/$name" ] && candidates+=("$dir/bin/$name")
    done
done
command -v pypy3 > /dev/null 2>&1 && candidates+=("$(command -v pypy3)")

read -r _ default_version default_exe <<< "$(describe "$default")"
echo "== default interpreter: $default_exe (Python $default_version), tested by the main suite"

seen=" $default_exe "
chosen=()
for exe in "${candidates[@]}"; do
    read -r impl version real <<< "$(describe "$exe")"
    [ -n "${real:-}" ] || continue
    case $seen in *" $real "*) continue ;; esac
    seen+="$real "
    if [ "$impl" != CPython ] && [ "$impl" != PyPy ]; then
        echo "== skipped $real: $impl is neither CPython nor PyPy"
    elif "$real" -c 'import sys; sys.exit(not hasattr(sys, "gettotalrefcount"))' 2> /dev/null; then
        echo "== skipped $real: a debug build, which scripts/run_tests.sh tests with -X dev"
    elif ! recent "$version"; then
        echo "== skipped $real: $impl $version is older than 3.11"
        [ "$impl" != PyPy ] || pypy_note=""
    else
        chosen+=("$real")
    fi
done
[ -z "$pypy_note" ] || echo "== $pypy_note"

if [ ${#chosen[@]} -eq 0 ]; then
    echo "== other interpreters: none of version 3.11 or later besides the default; skipped"
    exit 0
fi

passed=()
failed=()
for exe in "${chosen[@]}"; do
    read -r impl version _ <<< "$(describe "$exe")"
    name="$impl-$version-$(echo "$exe" | md5sum | cut -c1-8)"
    venv="$out/$name"
    echo "== $impl $version ($exe)"
    if ! "$exe" -c 'import sysconfig, os, sys; sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))'; then
        echo "== skipped $exe: no C headers for it"
        continue
    fi
    if ! { [ -x "$venv/bin/python" ] || "$exe" -m venv "$venv"; } ||
       ! "$venv/bin/python" -m pip install -q -r "$root/python_module/tests/requirements.txt" ||
       ! "$venv/bin/python" -m pip install -q --force-reinstall --no-deps "$root"; then
        echo "== $impl $version: the module did not build or install"
        failed+=("$impl $version ($exe)")
        continue
    fi
    if (cd "$out" && "$venv/bin/python" -m pytest -q -p no:cacheprovider "$root/python_module/tests"); then
        passed+=("$impl $version ($exe)")
    else
        failed+=("$impl $version ($exe)")
    fi
done

for p in ${passed[@]+"${passed[@]}"}; do echo "== passed under $p"; done
for f in ${failed[@]+"${failed[@]}"}; do echo "== FAILED under $f"; done
[ ${#failed[@]} -eq 0 ]
