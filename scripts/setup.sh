#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking Notar2 need.
# Only missing packages are installed; on a machine that has them all this does nothing.
set -euo pipefail

packages=(
    # toolchain
    g++ cmake ninja-build pkg-config binutils
    # engine
    libxerces-c-dev libxalan-c-dev libxml-security-c-dev libssl-dev libcurl4-openssl-dev openssl
    nlohmann-json3-dev
    # wizard
    qt6-base-dev
    # tests
    libgtest-dev libgmock-dev libcpp-httplib-dev xmlsec1 python3 python3-lxml python3-cryptography
    libxml2-dev
    python3-pytest python3-pip
    xvfb xauth
    # the installed manual pages and bash completion, and the Debian package
    man-db groff-base bash-completion dpkg-dev
    # token keys: the PKCS#11 header, p11-kit's proxy, a software token and the tools that fill it
    libp11-kit-dev p11-kit p11-kit-modules softhsm2 opensc
    # benchmarks
    libbenchmark-dev hyperfine
    # fuzzers
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "setup: run as root or install sudo" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
