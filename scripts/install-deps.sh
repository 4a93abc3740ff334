#!/usr/bin/env bash
# Installs the Debian packages Kestrel Term needs. The one list of them,
# in two groups:
#   install-deps.sh run    what building and running the program needs
#                          (make build, make run, make install)
#   install-deps.sh test   that and what the tests, benchmarks, fuzz
#                          targets and source checks need (make test,
#                          make bench, make fuzz, make format-check,
#                          make tidy); the default
# Idempotent and quiet: apt runs only when a package is missing.
set -euo pipefail

run_packages=(
    build-essential cmake ninja-build pkg-config
    libsdl2-dev libx11-dev libxext-dev libtermkey-dev libstb-dev libtomlplusplus-dev nlohmann-json3-dev
    zlib1g-dev
)
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    socat lrzsz python3 python3-xmodem inetutils-telnetd
    xvfb xdotool xclip imagemagick tmux man-db
    clang libclang-rt-14-dev clang-format clang-tidy
)

case "${1:-test}" in
    run) packages=("${run_packages[@]}") ;;
    test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
    *)
        echo "usage: $0 [run|test]" >&2
        exit 2
        ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
