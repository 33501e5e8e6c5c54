# Shared by the benchmark scripts: sourced, not run.

# One timed run of COMMAND (through bash): appends "microseconds peak-KiB" to FILE.  The
# command must succeed.
measure() {  # FILE COMMAND
    local file=$1 command=$2 start end
    start=$(date +%s%N)
    if ! /usr/bin/time -f '%M' -o rss.txt bash -c "$command" >out.txt 2>&1; then
        echo "bench: failed: $command" >&2
        cat out.txt >&2
        exit 1
    fi
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 )) $(tail -n 1 rss.txt)" >> "$file"
}

median() {  # FILE COLUMN
    awk -v c="$2" '{print $c}' "$1" | sort -n | awk '{v[NR] = $1} END {
        print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A document of RECORDS small records (about 13,000 to the MB), ended by the closing tag on
# a line of its own, where an enveloped signature template can go in before it.
records_document() {  # RECORDS
    awk -v n="$1" 'BEGIN {
        print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        print "<records xmlns:x=\"urn:example:x\">"
        for (i = 0; i < n; i++)
            printf "  <record n=\"%d\" x:kind=\"%d\"><name>Name %d</name><value>%d</value></record>\n",
                   i, i % 3, i, (i * 7919) % 10007
        print "</records>"
    }'
}

# A throw-away test store in the current folder, with its certificate's id in NOTAR2_CERT.
make_test_store() {  # NOTAR2
    NOTAR2_CERT=$("$1" store make-test-ca --name Bench 2>/dev/null | tail -n 1)
    export NOTAR2_CERT
}

# The small order document the small-document jobs sign.
small_document() {
    cat <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<order number="2026-0042">
  <customer>Example Ltd.</customer>
  <item quantity="3">Signed paper</item>
  <total currency="EUR">42.00</total>
</order>
XML
}
