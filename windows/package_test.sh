#!/usr/bin/env bash
# package_test.sh ZIP WORKDIR - unpacks the Windows package in WORKDIR and
# runs its vrg.exe under Wine ($VRG_WINE, in the prefix of WINEPREFIX):
# with VIRGA.RDD in the folder above vrg.exe, in a third folder named with
# --driver, and missing.  Fails with the first difference.
set -euo pipefail
zip=$1 work=$2
wine=${VRG_WINE:-wine}
rm -rf "$work"
mkdir -p "$work/pkg" "$work/tables" "$work/elsewhere"
(cd "$work/pkg" && cmake -E tar xf "$zip")

fail() { echo "package: $*" >&2; exit 1; }
expect() {  # expect WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
}

[ -f "$work/pkg/VIRGA.RDD" ] || fail "no VIRGA.RDD at the package's top"
[ -f "$work/pkg/vrg/vrg.exe" ] && [ -f "$work/pkg/vrg/BRELOM.DLL" ] || fail "no vrg/ with its runtime"
[ ! -e "$work/pkg/BRELOM.DLL" ] || fail "a BRELOM.DLL lies beside the library"

vrg="$work/pkg/vrg/vrg.exe"
cd "$work/tables"
# VIRGA.RDD in the folder above vrg.exe's own.
out=$(printf 'A,B\r\nab,"c,d"\r\n' | "$wine" "$vrg" write t.vrg --fields A:C:3,B:C:4)
expect "write" "wrote 1 record to t.vrg" "$out"
expect "file" '"ab","c,d"' "$(head -c 10 t.vrg)"
expect "read" $'A,B\nab,"c,d"' "$("$wine" "$vrg" read t.vrg --fields A:C:3,B:C:4 --format csv | tr -d '\r')"

# The library moved to a third folder: named with --driver; the runtime
# still comes from vrg.exe's own folder.
mv "$work/pkg/VIRGA.RDD" "$work/elsewhere/VIRGA.RDD"
expect "read with --driver" $'A,B\nab,"c,d"' \
  "$("$wine" "$vrg" read t.vrg --fields A:C:3,B:C:4 --format csv --driver 'Z:'"$work/elsewhere/VIRGA.RDD" | tr -d '\r')"

# Nowhere to be found: a message that says where it was looked for.
set +e
err=$("$wine" "$vrg" read t.vrg --fields A:C:3,B:C:4 2>&1 >/dev/null)
rc=$?
set -e
expect "status without a library" 1 "$rc"
case "$err" in
  "vrg: no VIRGA.RDD in "*"(name the library with --driver PATH)") ;;
  *) fail "message without a library: $err" ;;
esac
echo "package: ok"
