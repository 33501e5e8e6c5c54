#!/usr/bin/env bash
# Runs COMMAND without LD_LIBRARY_PATH and with no engine (libnotar2.so) for the loader to find
# in the system's folders, for tests of what a caller does when the engine is missing: on a
# machine where the toolkit is installed, the loader would otherwise find the installed copy.
# Such a copy is covered, in a mount namespace of the command's own, by /dev/null, which the
# loader refuses as too short.  Exits 77, with the reason on standard error, when a copy is
# installed and cannot be covered.
#   without-installed-engine.sh COMMAND [ARGUMENT...]
set -euo pipefail

installed=()
while IFS= read -r path; do
    [ -e "$path" ] && installed+=("$path")
done < <({
    ldconfig -p 2>/dev/null | awk '$1 == "libnotar2.so" { print $NF }'
    for dir in /lib /usr/lib /lib64 /usr/lib64 /lib/*-linux-gnu* /usr/lib/*-linux-gnu*; do
        echo "$dir/libnotar2.so"
    done
} | sort -u)

if [ ${#installed[@]} -eq 0 ]; then
    exec env -u LD_LIBRARY_PATH "$@"
fi

# As root a mount namespace will do; otherwise a user namespace maps us to root inside it.
namespace=(unshare --mount --propagation private)
[ "$(id -u)" -eq 0 ] || namespace=(unshare --user --map-root-user --mount)
if ! "${namespace[@]}" true 2>/dev/null; then
    echo "an engine is installed (${installed[*]}) and no mount namespace can hide it" >&2
    exit 77
fi
exec "${namespace[@]}" bash -c '
    count=$1
    shift
    for ((i = 0; i < count; i++)); do
        mount --bind /dev/null "$1" || exit 77
        shift
    done
    exec env -u LD_LIBRARY_PATH "$@"' hide "${#installed[@]}" "${installed[@]}" "$@"
