#!/usr/bin/env bash
# install_test.sh CMAKE BUILD EXAMPLES WORKROOT
#
# The install as a user makes it: `cmake --install BUILD --prefix P` puts
# vrg, the driver and its runtime, the man page and the completions in
# place; the tree, copied elsewhere with P removed, still reads an example
# table, with the driver and runtime of the copy (not the build's), and
# its man page renders with `man -l` without a warning.
set -u
cmake=$1 build=$2 examples=$3 root=$4
rm -rf "$root"
mkdir -p "$root"
fail() { echo "install_test: $*"; exit 1; }

"$cmake" --install "$build" --prefix "$root/prefix" > "$root/install.log" ||
  fail "cmake --install failed: $(cat "$root/install.log")"
for f in bin/vrg lib/virga/libvirga.so lib/virga/libbrelom.so share/man/man1/vrg.1 \
         share/bash-completion/completions/vrg share/zsh/site-functions/_vrg; do
  [ -f "$root/prefix/$f" ] || fail "the install has no $f"
done

cp -a "$root/prefix" "$root/moved"
rm -rf "$root/prefix"
vrg=$root/moved/bin/vrg
mkdir "$root/work"
cp -R "$examples"/. "$root/work"/
cd "$root/work"

# The records, as the build's own vrg prints them.
expected=$(VRG_DRIVER= "$build/cli/vrg" read customers.vrg --fields @customers.spec) ||
  fail "the build's vrg cannot read customers.vrg"
actual=$(VRG_DRIVER= LD_DEBUG=libs LD_DEBUG_OUTPUT="$root/ld" "$vrg" read customers.vrg \
         --fields @customers.spec) || fail "the moved vrg cannot read customers.vrg"
[ "$actual" = "$expected" ] || fail "the moved vrg reads otherwise: $actual"
for lib in libvirga.so libbrelom.so; do
  grep -qE "calling init: $root/moved/(bin/\.\./)?lib/virga/$lib\$" "$root"/ld.* ||
    fail "the moved vrg did not load its own $lib: $(grep "calling init: .*$lib" "$root"/ld.*)"
done

# The page renders, without a warning from man or the formatter.
page=$(MANWIDTH=80 man --warnings -l "$root/moved/share/man/man1/vrg.1" 2> "$root/man.err") ||
  fail "man -l failed: $(cat "$root/man.err")"
[ ! -s "$root/man.err" ] || fail "man -l warns: $(cat "$root/man.err")"
for word in "SYNOPSIS" "vrg read TABLE --fields" "--format table|csv|json" "Exit status:"; do
  grep -qF -- "$word" <<< "$page" || fail "the man page has no \"$word\""
done
echo "install: ok"
