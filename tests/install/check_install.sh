#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and signs and verifies with the installed
# tool, in a store of its own: the installed libraries must find each other.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
notar2="$work/prefix/bin/notar2"
for file in bin/notar2 include/Notar2.h; do
    [ -e "$work/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
ls "$work"/prefix/lib*/libnotar2.so "$work"/prefix/lib*/libnotar2certsvc.so \
    "$work"/prefix/lib*/libnotar2com.so "$work"/prefix/bin/notar2-regsvr \
    "$work"/prefix/lib*/pkgconfig/notar2.pc >/dev/null

# The pkg-config file points into the tree it was installed with.
include=$(PKG_CONFIG_PATH=$(dirname "$work"/prefix/lib*/pkgconfig/notar2.pc) \
    pkg-config --variable=includedir notar2)
[ "$(realpath "$include")" = "$(realpath "$work/prefix/include")" ] ||
    { echo "notar2.pc points to $include"; exit 1; }

export HOME="$work" NOTAR2_STORE_DIR="$work/store" NOTAR2_REGISTRY="$work/registry" NOTAR2_UI=none
cd "$work"
"$notar2" version | grep -q '^Notar 2.0 '
printf 'installed and signed\n' > note.txt
printf 'secret' > password
"$notar2" sign -t enveloping --password-file password -o note.sig.xml note.txt
"$notar2" verify --password-file password note.sig.xml | grep -q 'Signature is valid'
# The installed automation server registers itself from where it was installed.
"$work/prefix/bin/notar2-regsvr" "$work"/prefix/lib*/libnotar2com.so | grep -q '^registered '
[ -d "$work/registry/CLSID" ] || { echo "automation server not registered"; exit 1; }
echo "installed tool signs and verifies; installed server registers"
