#!/usr/bin/env bash
# Signs a file of SIZE megabytes (default 100) enveloping with an HMAC key, once with the engine
# and once with xmlsec1 doing the same job (the file's Base64 in an Object, referenced with a
# Base64 transform), and reports wall time and peak memory of each.
#   bench/sign_large_file.sh [BUILD_DIR] [SIZE]
set -euo pipefail
build=${1:-build}
size=${2:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c "${size}M" /dev/urandom > "$work/data.bin"
printf 'benchmark' > "$work/key.bin"
bin="$build/bin/notar2_bench_sign_file"

cat > "$work/xmlsec.sh" <<SCRIPT
set -e
{
  printf '<ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#"><ds:SignedInfo>'
  printf '<ds:CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>'
  printf '<ds:SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#hmac-sha1"/>'
  printf '<ds:Reference URI="#data1"><ds:Transforms><ds:Transform Algorithm="http://www.w3.org/2000/09/xmldsig#base64"/></ds:Transforms>'
  printf '<ds:DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"/><ds:DigestValue/></ds:Reference></ds:SignedInfo>'
  printf '<ds:SignatureValue/><ds:Object Id="data1" MimeType="application/octet-stream" Encoding="Base64">'
  base64 "$work/data.bin"
  printf '</ds:Object></ds:Signature>'
} > "$work/template.xml"
xmlsec1 --sign --hmackey "$work/key.bin" --id-attr:Id Object --output "$work/xmlsec.xml" "$work/template.xml"
SCRIPT

peak() {  # peak resident memory in MiB of a command
    /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1 | awk '{printf "%.0f", $1 / 1024}'
}

echo "Signing a ${size} MB file enveloping (HMAC-SHA1)"
hyperfine --warmup 1 --runs 3 \
    -n engine "$bin $work/data.bin $work/engine.xml" \
    -n xmlsec1 "bash $work/xmlsec.sh"
echo "peak memory: engine $(peak "$bin" "$work/data.bin" "$work/engine.xml") MiB," \
     "xmlsec1 $(peak bash "$work/xmlsec.sh") MiB (xmlsec1 alone;" \
     "base64 and the template are streamed)"
