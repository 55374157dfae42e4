#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build and the tests need.
# Does nothing for packages already present; needs root for apt-get.
set -euo pipefail

native=(cmake g++ make googletest libgtest-dev clang libclang-rt-14-dev
        clang-format libcli11-dev nlohmann-json3-dev libcsv-dev)
native+=(man-db)  # man -l, which the install test renders vrg(1) with
native+=(sqlite3 postgresql)  # the SQL output is loaded into both by the tests
native+=(miller)  # a peer in the benchmark (bench/peer_runs.h); DuckDB: bench/peers/install.sh
windows=(g++-mingw-w64-i686 binutils-mingw-w64-i686)

missing=()
for p in "${native[@]}" "${windows[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
need_wine=0
dpkg -s wine32:i386 >/dev/null 2>&1 || need_wine=1

if [ ${#missing[@]} -eq 0 ] && [ $need_wine -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} $( [ $need_wine -eq 1 ] && echo wine wine32:i386 )" >&2
  echo "run this script as root (or with sudo) to install them" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if [ $need_wine -eq 1 ]; then
  dpkg --add-architecture i386
fi
apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ $need_wine -eq 1 ]; then
  apt-get install -y -qq wine wine32:i386
fi
