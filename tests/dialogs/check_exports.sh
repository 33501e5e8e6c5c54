#!/usr/bin/env bash
# Checks that the dialog module exports only its entry point, has no symbol that would pin it
# in memory, and is not marked as never to be unloaded.
set -euo pipefail
lib=$1

actual=$(nm -D --defined-only "$lib" | awk '{print $2, $3}')
if [ "$actual" != "T notar2_dialog_module" ]; then
    echo "unexpected dynamic symbols in $lib:"
    echo "$actual"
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
