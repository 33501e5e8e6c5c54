#!/usr/bin/env bash
# Runs the toolkit's speed comparison: every job once with our `notar2` tool and once with
# `xmlsec1` doing the same work, alternating the two over RUNS rounds, and prints per job the
# median wall time, the peak resident memory and the ratio ours/xmlsec1, with our throughput
# beside two floors for the bytes involved: `openssl speed sha1` and a plain `base64` encode.
#
#   bash bench/run.sh [BUILD_DIR] [RUNS]        (defaults: build-perf, 3)
#
# The inputs are made at run time in a temporary folder (removed at the end): a 50 MB and a
# 500 MB random file, a 20 MB XML document of many small elements, a small document and ten
# 5 MB files.  NOTAR2_BENCH_LARGE_MB changes the size of the large file (500),
# NOTAR2_BENCH_TMP the folder the inputs are made in (/tmp), and NOTAR2_BENCH_ONLY (an
# extended regular expression) picks jobs by name.  Jobs of a small document last a few
# tens of milliseconds: each round runs them 10 times, so their medians are of 10 x RUNS.  Both tools sign with the same
# RSA key and certificate (RSA-SHA1, Canonical XML 1.0, SHA-1), from a throw-away test store.
# The two "engine" jobs sign the large file through the C interface alone
# (notar2_bench_sign_file), once without options and once with a progress callback that
# counts its calls: their difference is what reporting progress costs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
build=$(cd "${1:-$root/build-perf}" && pwd)
runs=${2:-3}
large_mb=${NOTAR2_BENCH_LARGE_MB:-500}
notar2="$build/bin/notar2"
sign_file="$build/bin/notar2_bench_sign_file"
for tool in "$notar2" "$sign_file" xmlsec1 openssl base64 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench/run.sh: $tool is missing" >&2; exit 1; }
done

tmp=${NOTAR2_BENCH_TMP:-/tmp}
# Inputs, both tools' outputs and xmlsec1's template of the large file: about 7 times its size.
need_mb=$((large_mb * 7 + 600))
free_mb=$(df -Pm "$tmp" | awk 'NR == 2 {print $4}')
if [ "$free_mb" -lt "$need_mb" ]; then
    echo "bench/run.sh: $tmp has $free_mb MB free, the run needs about $need_mb MB" >&2
    exit 1
fi
work=$(mktemp -d "$tmp/notar2-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME="$work" NOTAR2_STORE_DIR="$work/store" NOTAR2_REGISTRY="$work/registry" NOTAR2_UI=none

echo "== machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo);" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg); $runs runs per job"
echo "== notar2: $("$notar2" version | head -n 1)"
echo "== xmlsec1: $(xmlsec1 --version)"

# --- key material: one test certificate for both tools ------------------------------------
make_test_store "$notar2"
openssl x509 -in "store/MY/$NOTAR2_CERT.pem" -out cert.pem
openssl pkey -in "store/MY/$NOTAR2_CERT.pem" -out key.pem
cat store/ROOT/*.pem > root.pem

# --- inputs -------------------------------------------------------------------------------
echo "== making inputs in $work"
head -c 50M /dev/urandom > data50.bin
head -c "${large_mb}M" /dev/urandom > "data$large_mb.bin"
for i in 0 1 2 3 4 5 6 7 8 9; do head -c 5M /dev/urandom > "part$i.bin"; done
records_document 215000 > doc20.xml  # about 20 MB
small_document > small.xml

# --- xmlsec1's side of each job -----------------------------------------------------------
ns='http://www.w3.org/2000/09/xmldsig#'
c14n='http://www.w3.org/TR/2001/REC-xml-c14n-20010315'
more='http://www.w3.org/2001/04/xmldsig-more#'
reference() {  # URI, transforms[, digest method URI]
    printf '<ds:Reference URI="%s"><ds:Transforms>%s</ds:Transforms>' "$1" "$2"
    printf '<ds:DigestMethod Algorithm="%s"/><ds:DigestValue/></ds:Reference>' "${3:-${ns}sha1}"
}
base64_transform="<ds:Transform Algorithm=\"${ns}base64\"/>"

# Enveloping: the template carrying each file's Base64 text is built inside the timed job,
# as our tool builds its document.  Arguments: OUTPUT FILE...
cat > xmlsec_enveloping.sh <<SCRIPT
set -e
out=\$1; shift
{
    printf '<ds:Signature xmlns:ds="$ns"><ds:SignedInfo>'
    printf '<ds:CanonicalizationMethod Algorithm="$c14n"/>'
    printf '<ds:SignatureMethod Algorithm="${ns}rsa-sha1"/>'
    n=0
    for f in "\$@"; do
        n=\$((n + 1))
        printf '$(reference '#data%d' "$base64_transform")' "\$n"
    done
    printf '</ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo><ds:X509Data/></ds:KeyInfo>'
    n=0
    for f in "\$@"; do
        n=\$((n + 1))
        printf '<ds:Object Id="data%d" MimeType="application/octet-stream" Encoding="Base64">' "\$n"
        base64 "\$f"
        printf '</ds:Object>'
    done
    printf '</ds:Signature>'
} > "\$out.template"
xmlsec1 --sign --privkey-pem key.pem,cert.pem --id-attr:Id Object --output "\$out" "\$out.template"
rm -f "\$out.template"
SCRIPT

# Enveloped over the whole document: the signature template goes in as the document
# element's last child.  Arguments of the script: OUTPUT DOCUMENT
enveloped_script() {  # signature method URI, digest method URI
cat <<SCRIPT
set -e
{
    head -n -1 "\$2"
    printf '<ds:Signature xmlns:ds="$ns"><ds:SignedInfo>'
    printf '<ds:CanonicalizationMethod Algorithm="$c14n"/>'
    printf '<ds:SignatureMethod Algorithm="$1"/>'
    printf '%s' '$(reference "" "<ds:Transform Algorithm=\"${ns}enveloped-signature\"/><ds:Transform Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>" "$2")'
    printf '</ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo><ds:X509Data/></ds:KeyInfo></ds:Signature>\n'
    tail -n 1 "\$2"
} > "\$1.template"
xmlsec1 --sign --privkey-pem key.pem,cert.pem --output "\$1" "\$1.template"
rm -f "\$1.template"
SCRIPT
}
enveloped_script "${ns}rsa-sha1" "${ns}sha1" > xmlsec_enveloped.sh
enveloped_script "${more}rsa-sha256" "http://www.w3.org/2001/04/xmlenc#sha256" \
    > xmlsec_enveloped_sha256.sh

xmlsec_verify=(xmlsec1 --verify --trusted-pem root.pem --id-attr:Id Object)
parts=(part0.bin part1.bin part2.bin part3.bin part4.bin part5.bin part6.bin part7.bin part8.bin part9.bin)

# --- the jobs: name, input MB (0: a small job, run 10 times a round), our command,
# xmlsec1's command --------------------------------------------------------------------------
jobs=()
ours=()
theirs=()
sizes=()
add_job() {
    if [[ -n "${NOTAR2_BENCH_ONLY:-}" && ! "$1" =~ $NOTAR2_BENCH_ONLY ]]; then
        return
    fi
    jobs+=("$1")
    sizes+=("$2")
    ours+=("$3")
    theirs+=("$4")
}
add_job "sign enveloping 50 MB" 50 \
    "$notar2 sign -t enveloping -o ours50.xml data50.bin" \
    "bash xmlsec_enveloping.sh theirs50.xml data50.bin"
add_job "verify enveloping 50 MB" 50 \
    "$notar2 verify ours50.xml" \
    "${xmlsec_verify[*]} theirs50.xml"
add_job "sign enveloping $large_mb MB" "$large_mb" \
    "$notar2 sign -t enveloping -o ours$large_mb.xml data$large_mb.bin" \
    "bash xmlsec_enveloping.sh theirs$large_mb.xml data$large_mb.bin"
add_job "verify enveloping $large_mb MB" "$large_mb" \
    "$notar2 verify ours$large_mb.xml" \
    "${xmlsec_verify[*]} theirs$large_mb.xml"
add_job "engine enveloping $large_mb MB" "$large_mb" \
    "$sign_file --certificate data$large_mb.bin engine$large_mb.xml" \
    "bash xmlsec_enveloping.sh theirs$large_mb.xml data$large_mb.bin"
add_job "engine enveloping $large_mb MB progress" "$large_mb" \
    "$sign_file --certificate --progress data$large_mb.bin engine$large_mb.xml" \
    "bash xmlsec_enveloping.sh theirs$large_mb.xml data$large_mb.bin"
add_job "sign enveloped 20 MB XML" 20 \
    "$notar2 sign -t enveloped -n 'X;' -o ours20.xml doc20.xml" \
    "bash xmlsec_enveloped.sh theirs20.xml doc20.xml"
add_job "sign enveloped 20 MB XML sha256" 20 \
    "$notar2 sign --digest sha256 -t enveloped -n 'X;' -o ours20s.xml doc20.xml" \
    "bash xmlsec_enveloped_sha256.sh theirs20s.xml doc20.xml"
add_job "verify enveloped 20 MB XML" 20 \
    "$notar2 verify ours20.xml" \
    "${xmlsec_verify[*]} theirs20.xml"
add_job "sign small document" 0 \
    "$notar2 sign -t enveloped -n 'X;' -o ours_small.xml small.xml" \
    "bash xmlsec_enveloped.sh theirs_small.xml small.xml"
add_job "verify small document" 0 \
    "$notar2 verify ours_small.xml" \
    "${xmlsec_verify[*]} theirs_small.xml"
add_job "sign ten 5 MB files enveloping" 50 \
    "$notar2 sign -t enveloping -o ours_ten.xml ${parts[*]}" \
    "bash xmlsec_enveloping.sh theirs_ten.xml ${parts[*]}"

echo "== running ($runs rounds, the two tools alternating)"
for ((run = 1; run <= runs; run++)); do
    for i in "${!jobs[@]}"; do
        repeat=1
        ((sizes[i] > 0)) || repeat=10
        for ((r = 0; r < repeat; r++)); do
            if (((run + r) % 2 == 1)); then
                measure "ours.$i" "${ours[$i]}"
                measure "theirs.$i" "${theirs[$i]}"
            else
                measure "theirs.$i" "${theirs[$i]}"
                measure "ours.$i" "${ours[$i]}"
            fi
        done
    done
    echo "   round $run done"
done

# --- floors: SHA-1 and a plain Base64 encode of the same bytes ----------------------------
sha1_mbs=$(openssl speed -seconds 2 -bytes 1048576 sha1 2>/dev/null |
           awk '/^sha1 / {printf "%.0f", $2 / 1000}')
b64_start=$(date +%s%N)
base64 data50.bin > /dev/null
b64_end=$(date +%s%N)
b64_mbs=$(awk -v us=$(( (b64_end - b64_start) / 1000 )) 'BEGIN {printf "%.0f", 50 * 1048576 / us}')

echo
echo "Medians of $runs runs ($((runs * 10)) for a small document) on $(nproc) cores (time in seconds, peak memory in MiB)."
echo "Floors on this machine: openssl speed sha1 ${sha1_mbs} MB/s, base64 encode ${b64_mbs} MB/s."
echo
printf '| %-31s | %8s | %8s | %6s | %9s | %9s | %6s | %9s |\n' \
    "job" "notar2 s" "xmlsec1 s" "ratio" "notar2 MiB" "xmlsec1 MiB" "ratio" "notar2 MB/s"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|\n' "---------------------------------" "---------:" \
    "----------:" "-------:" "-----------:" "------------:" "-------:" "-----------:"
for i in "${!jobs[@]}"; do
    ours_us=$(median "ours.$i" 1)
    theirs_us=$(median "theirs.$i" 1)
    ours_kib=$(median "ours.$i" 2)
    theirs_kib=$(median "theirs.$i" 2)
    awk -v job="${jobs[$i]}" -v ot="$ours_us" -v tt="$theirs_us" -v om="$ours_kib" \
        -v tm="$theirs_kib" -v mb="${sizes[$i]}" 'BEGIN {
        mbs = mb > 0 ? sprintf("%.0f", mb * 1048576 / ot) : "-"
        printf "| %-31s | %8.3f | %9.3f | %6.2f | %10.0f | %11.0f | %6.2f | %11s |\n",
               job, ot / 1e6, tt / 1e6, ot / tt, om / 1024, tm / 1024, om / tm, mbs }'
done
