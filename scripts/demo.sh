#!/usr/bin/env bash
# The toolkit's demo: installs what is missing, builds, then in a throw-away certificate store
# makes a test certificate, signs a sample XML document (enveloped, and again as XAdES B-B) and
# a sample file (enveloping) with it, all with SHA-256, and verifies each.  Nothing outside a
# temporary folder is touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
echo "== building (first time: a few minutes)"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
notar2="$root/build/bin/notar2"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" NOTAR2_STORE_DIR="$work/store" NOTAR2_UI=none
cd "$work"

echo "== $("$notar2" version)"
echo "== a throw-away test certificate in $NOTAR2_STORE_DIR"
NOTAR2_CERT=$("$notar2" store make-test-ca --name Demo | tail -n 1)
export NOTAR2_CERT
"$notar2" store list --store MY

cat > order.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<order number="2026-0042">
  <customer>Example Ltd.</customer>
  <item quantity="3">Signed paper</item>
  <total currency="EUR">42.00</total>
</order>
XML
printf 'Minutes of the meeting: the toolkit signs files.\n' > minutes.txt

echo
echo "== sign order.xml, enveloped, with the test certificate (RSA-SHA256)"
"$notar2" sign --digest sha256 --type enveloped --nodes "X;" --output order.signed.xml order.xml
echo "== verify order.signed.xml"
"$notar2" verify order.signed.xml

echo
echo "== sign order.xml as XAdES B-B: the signing certificate and time are signed too"
"$notar2" sign --digest sha256 --xades b --type enveloped --nodes "X;" \
    --output order.xades.xml order.xml
echo "== verify order.xades.xml"
"$notar2" verify order.xades.xml

echo
echo "== sign minutes.txt, enveloping (the file travels inside the signature)"
"$notar2" sign --digest sha256 --type enveloping --output minutes.signed.xml minutes.txt
echo "== verify minutes.signed.xml"
"$notar2" verify minutes.signed.xml

echo
echo "== change one byte of the signed order and verify again (must fail)"
sed 's/Signed paper/Signed Paper/' order.signed.xml > order.changed.xml
if "$notar2" verify order.changed.xml; then
    echo "unexpected: a changed document verified" >&2
    exit 1
fi
echo
echo "Demo complete: the three signatures verified, and the changed document was rejected."
