#!/usr/bin/env bash
# The toolkit's demo: installs what is missing, builds, and runs the command-line tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
echo "== notar2 version"
build/bin/notar2 version
