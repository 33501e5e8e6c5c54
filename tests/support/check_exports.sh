#!/usr/bin/env bash
# Checks that a library exports exactly the given functions, has no symbol that would pin it
# in memory, and is not marked as never to be unloaded: the toolkit's libraries are loaded
# and unloaded again for every request.
#   check_exports.sh LIBRARY SYMBOL...
set -euo pipefail
lib=$1
shift

actual=$(nm -D --defined-only "$lib" | awk '{print $2, $3}' | sort)
expected=$(for symbol in "$@"; do echo "T $symbol"; done | sort)
if [ "$actual" != "$expected" ]; then
    echo "unexpected dynamic symbols in $lib:"
    diff <(echo "$expected") <(echo "$actual") || true
    exit 1
fi

if readelf --dyn-syms -W "$lib" | grep -q ' UNIQUE '; then
    echo "$lib has unique symbols, which keep it loaded after dlclose:"
    readelf --dyn-syms -W "$lib" | grep ' UNIQUE '
    exit 1
fi

if readelf -d "$lib" | grep -q 'NODELETE'; then
    echo "$lib is marked NODELETE"
    exit 1
fi
echo "exports of $lib: ok"
