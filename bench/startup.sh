#!/usr/bin/env bash
# Start-up of `notar2 verify` against `xmlsec1 --verify` on a small signed document: CPU and
# wall time of the whole process (`perf stat -r RUNS`, the two tools alternating over ROUNDS),
# the shared objects each maps and the dynamic loader's relocations (LD_DEBUG=statistics).
#
#   bash bench/startup.sh [BUILD_DIR] [RUNS] [ROUNDS]        (defaults: build, 50, 3)
#
# The machine is shared: compare the two tools within a round, not rounds with each other.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-50}
rounds=${3:-3}
notar2="$build/bin/notar2"
for tool in "$notar2" xmlsec1 openssl perf; do
    command -v "$tool" >/dev/null || { echo "bench/startup.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME="$work" NOTAR2_STORE_DIR="$work/store" NOTAR2_REGISTRY="$work/registry" NOTAR2_UI=none

make_test_store "$notar2"
openssl x509 -in "store/MY/$NOTAR2_CERT.pem" -out cert.pem
openssl pkey -in "store/MY/$NOTAR2_CERT.pem" -out key.pem
cat store/ROOT/*.pem > root.pem
small_document > small.xml
"$notar2" sign -t enveloped -n 'X;' -o ours.xml small.xml >/dev/null 2>&1
ns='http://www.w3.org/2000/09/xmldsig#'
{
    head -n -1 small.xml
    printf '<ds:Signature xmlns:ds="%s"><ds:SignedInfo>' "$ns"
    printf '<ds:CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>'
    printf '<ds:SignatureMethod Algorithm="%srsa-sha1"/><ds:Reference URI=""><ds:Transforms>' "$ns"
    printf '<ds:Transform Algorithm="%senveloped-signature"/>' "$ns"
    printf '<ds:Transform Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/></ds:Transforms>'
    printf '<ds:DigestMethod Algorithm="%ssha1"/><ds:DigestValue/></ds:Reference>' "$ns"
    printf '</ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo><ds:X509Data/></ds:KeyInfo></ds:Signature>\n'
    tail -n 1 small.xml
} > template.xml
xmlsec1 --sign --privkey-pem key.pem,cert.pem --output theirs.xml template.xml

ours=("$notar2" verify ours.xml)
theirs=(xmlsec1 --verify --trusted-pem root.pem theirs.xml)

loader() {  # objects mapped and relocations of a command
    local objects relocations
    objects=$(LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -c 'generating link map' || true)
    relocations=$(LD_DEBUG=statistics "$@" 2>&1 >/dev/null |
                  awk '/final number of relocations:/ {print $NF}' | tail -n 1)
    echo "$objects objects, $relocations relocations"
}
stat_line() {  # task-clock ms and elapsed s of RUNS runs of a command
    perf stat -r "$runs" -e task-clock "$@" 2>&1 >/dev/null |
        awk '/task-clock/ {cpu = $1} /elapsed/ {wall = $1} END {printf "%8.1f ms CPU %8.4f s wall", cpu, wall}'
}

echo "== load average $(cut -d' ' -f1-3 /proc/loadavg); $runs runs each, $rounds rounds"
echo "notar2 verify:  $(loader "${ours[@]}")"
echo "xmlsec1 verify: $(loader "${theirs[@]}")"
for ((round = 1; round <= rounds; round++)); do
    echo "round $round: notar2  $(stat_line "${ours[@]}")"
    echo "round $round: xmlsec1 $(stat_line "${theirs[@]}")"
done
