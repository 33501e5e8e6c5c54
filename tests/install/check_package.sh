#!/usr/bin/env bash
# Makes the Debian package of the build tree in a temporary folder and checks what it holds:
# the programs, the libraries, the Python package, the manual pages (which render) and the
# bash completion, where Debian's tools look for them.
#   check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out") > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
package=$(ls "$work"/out/notar2_*.deb)
dpkg-deb -c "$package" | awk '{ print $NF }' | sed 's|^\./|/|' > "$work/contents"
for file in /usr/bin/notar2 /usr/bin/notar2-wizard /usr/bin/notar2-regsvr /usr/lib/libnotar2.so \
    /usr/lib/libnotar2com.so /usr/include/Notar2.h /usr/share/man/man1/notar2.1.gz \
    /usr/share/man/man1/notar2-wizard.1.gz /usr/share/man/man1/notar2-regsvr.1.gz \
    /usr/share/bash-completion/completions/notar2 \
    /usr/lib/python3/dist-packages/notar2/__init__.py; do
    grep -qx "$file" "$work/contents" || { echo "not in the package: $file"; exit 1; }
done

dpkg-deb -x "$package" "$work/root"
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings=all -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$(basename "$page"): $warnings"; exit 1; }
done
echo "the package holds the programs, libraries, Python package, manual pages and completion"
