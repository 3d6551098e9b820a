# Debian packages that building, testing and fuzzing need, and the installer
# of those missing. Sourced by scripts/run_tests.sh (and so by .ci/run), and
# by scripts/bench.sh for what a benchmark needs.
#   install_missing_packages [PACKAGE...]
#       installs those absent (by default the list below), with sudo when not root

# cmake, ninja: the core's builds; g++-multilib: the 32-bit build;
# googletest: its sources, built for each build's flags; clang and its
# runtime: libFuzzer for fuzz/run.sh, and the clang build; python3-venv,
# -dev: the module's suite; python3-dbg: the suite under a debug CPython.
kalvorn_packages=(
    cmake
    ninja-build
    g++
    g++-multilib
    googletest
    libgtest-dev
    python3-venv
    python3-dev
    python3-dbg
    clang
    libclang-rt-14-dev
)

install_missing_packages() {
    local wanted=("$@") missing=() p sudo_cmd=""
    [ ${#wanted[@]} -gt 0 ] || wanted=("${kalvorn_packages[@]}")
    if ! command -v dpkg-query > /dev/null 2>&1; then
        echo "== not a Debian system: make sure these are installed: ${wanted[*]}" >&2
        return 0
    fi
    for p in "${wanted[@]}"; do
        # dpkg -s also succeeds for a package removed with its configuration kept.
        [ "$(dpkg-query -W -f='${Status}' "$p" 2> /dev/null)" = "install ok installed" ] || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    if ! command -v apt-get > /dev/null 2>&1; then
        echo "== missing packages, and no apt-get to install them: ${missing[*]}" >&2
        return 1
    fi
    [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
    echo "== installing ${missing[*]}"
    $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get update -q
    $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}
