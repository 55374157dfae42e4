#!/usr/bin/env bash
# Installs what the build needs (Debian packages), builds everything into
# build/, and reads an example table with the command-line tool to show
# that the driver works.  ./test.sh then runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
echo
build/cli/vrg read examples/customers.vrg --fields @examples/customers.spec
