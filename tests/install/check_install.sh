#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks the installed manual pages and
# bash completion (check_manuals.sh).  Then it signs and verifies with the installed tool, in
# a store of its own: the installed libraries must find each other.  Then a C++ client built
# only against the installed headers and pkg-config file, and the installed Python package,
# sign and verify through the installed automation server and engine.
#   check_install.sh BUILD_DIR [clients|tool-only]
set -euo pipefail
build=$1
clients=${2:-clients}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
notar2="$work/prefix/bin/notar2"
for file in bin/notar2 include/Notar2.h include/Notar2COM.h include/notar2/com/ClassLoader.h \
    include/notar2/com/Variant.h share/notar2/default-policy.json; do
    [ -e "$work/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
ls "$work"/prefix/lib*/libnotar2.so "$work"/prefix/lib*/libnotar2certsvc.so \
    "$work"/prefix/lib*/libnotar2xpath.so \
    "$work"/prefix/lib*/libnotar2com.so "$work"/prefix/bin/notar2-regsvr \
    "$work"/prefix/lib*/pkgconfig/notar2.pc "$work"/prefix/lib*/libnotar2comrt.so \
    "$work"/prefix/lib*/pkgconfig/notar2-automation.pc >/dev/null
bash "$here/check_manuals.sh" "$work/prefix"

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
# HMAC-SHA-1, the default, is no longer acceptable: undecided, exit status 3.
status=0
"$notar2" verify --password-file password note.sig.xml > verified.txt || status=$?
[ "$status" -eq 3 ] && grep -q 'Signature is valid' verified.txt ||
    { echo "verify answered $status:"; cat verified.txt; exit 1; }
# The installed policy reads as the built-in one does.
"$notar2" sign -t enveloping -d sha256 --password-file password -o note.sha256.xml note.txt
"$notar2" verify --password-file password --policy "$work/prefix/share/notar2/default-policy.json" \
    note.sha256.xml > verified.txt
grep -q ': TOTAL-PASSED$' verified.txt
# The installed automation server registers itself from where it was installed.
"$work/prefix/bin/notar2-regsvr" "$work"/prefix/lib*/libnotar2com.so | grep -q '^registered '
[ -d "$work/registry/CLSID" ] || { echo "automation server not registered"; exit 1; }
if [ "$clients" = tool-only ]; then
    echo "installed tool signs and verifies; installed server registers"
    exit 0
fi

# A C++ client of the automation objects, compiled against nothing but the installed tree.
export PKG_CONFIG_PATH=$(dirname "$work"/prefix/lib*/pkgconfig/notar2-automation.pc)
flags=$(pkg-config --cflags --libs notar2-automation)
case "$flags" in *"$build"*|*"$here"*) echo "pkg-config names the build tree: $flags"; exit 1;; esac
cp "$here/automation_client.cpp" client.cpp
# shellcheck disable=SC2086
c++ client.cpp $flags -o client
./client "$work/note.txt" < password > client.sig.xml
# The engine's Object carries no namespace; no reference covers its name here.
sed 's/<Object\b/<ds:Object/; s/<\/Object>/<\/ds:Object>/' client.sig.xml > client.ds.xml
xmlsec1 --verify --hmackey password client.ds.xml >/dev/null 2>&1 ||
    { echo "xmlsec1 rejects the C++ client's signature"; exit 1; }

# The installed Python package, with nothing of the build tree or the source on its path.
python_dir=$(cd "$work/prefix" && ls -d lib/python3*/dist-packages | head -n 1)
[ -f "$work/prefix/$python_dir/notar2/__init__.py" ] ||
    { echo "Python package not installed"; exit 1; }
unset NOTAR2_LIBRARY
PYTHONPATH="$work/prefix/$python_dir" PYTHONNOUSERSITE=1 /usr/bin/python3 - "$work" <<'PYTHON'
import pathlib, sys
import notar2
from notar2.automation import Dispatch

work = pathlib.Path(sys.argv[1])
assert str(work) in notar2.__file__, notar2.__file__
note = work / "note.txt"
engine = notar2.Engine()
signed = engine.sign(note, sig_type=notar2.SigType.ENVELOPING, hmac_password="secret")
(work / "python.sig.xml").write_bytes(signed.xml)
checked = engine.verify(work / "python.sig.xml", hmac_password="secret")
assert checked.code == 1, checked

notar = Dispatch("Notar2COM.Notar")
prop = notar.CreatePropObject()
prop.cFileNames = str(note)
prop.sigType = 2
prop.hmacPassword = "secret"
result = notar.Sign(prop)
assert result.error == 1, result.error
(work / "automation.sig.xml").write_text(result.xml)
prop.cFileNames = str(work / "automation.sig.xml")
prop.hmacPassword = "secret"
assert notar.Verify(prop).error == 1
PYTHON
echo "installed tool signs and verifies; installed server registers;" \
    "C++ and Python clients sign through the installed tree"
