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

# Exactly these files: the library at the top, the tool with its runtime in
# vrg/ (never a BRELOM.DLL beside the library), the texts and the examples.
expect "contents" "LICENSE.txt
README.txt
VIRGA.RDD
examples/customers.spec
examples/customers.vrg
examples/prices.csv
examples/stock.spec
examples/stock.vrg
vrg/BRELOM.DLL
vrg/vrg.exe" "$(cmake -E tar tf "$zip" | sort)"

# The texts end every line with CR LF, for the Windows editors.
for text in README.txt LICENSE.txt; do
  [ "$(grep -c $'\r$' "$work/pkg/$text")" = "$(wc -l <"$work/pkg/$text")" ] ||
    fail "$text has a line without CR LF"
done

# README.txt's first commands, run as it says: in the package's folder.
commands=$(sed -n 's/^  \(vrg\\vrg\.exe [a-z][a-z]* .*\)\r$/\1/p' "$work/pkg/README.txt")
expect "README.txt's commands" 3 "$(printf '%s\n' "$commands" | grep -c .)"
while IFS= read -r command; do
  read -r -a words <<<"$command"
  words[0]=vrg/vrg.exe
  out=$(cd "$work/pkg" && "$wine" "${words[@]}" 2>&1) || fail "README.txt: $command: $out"
  [ -n "$out" ] || fail "README.txt: $command printed nothing"
done <<<"$commands"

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

# The Windows way of asking for help is the help; any other word that
# starts with / is a name, never an option.
expect "vrg /?" "$("$wine" "$vrg" --help)" "$("$wine" "$vrg" /?)"
expect "vrg read /?" "$("$wine" "$vrg" read --help)" "$("$wine" "$vrg" read /?)"
set +e
err=$("$wine" "$vrg" read t.vrg --fields A:C:3,B:C:4 /count 2>&1 >/dev/null)
rc=$?
set -e
expect "status of /count" 2 "$rc"
expect "/count" 'vrg: read: unexpected argument "/count" (one TABLE only)' "$(printf '%s\n' "$err" | head -1)"

# vrg.exe copied alone: it starts (it imports nothing from BRELOM.DLL),
# and says which runtime it looked for, where.
mkdir -p "$work/alone"
cp "$vrg" "$work/alone/vrg.exe"
set +e
err=$("$wine" "$work/alone/vrg.exe" read t.vrg --fields A:C:3,B:C:4 2>&1 >/dev/null)
rc=$?
set -e
expect "status without a runtime" 1 "$rc"
case "$err" in
  "vrg: cannot load the runtime "*'\alone\BRELOM.DLL (error 126'*"); it belongs beside vrg.exe") ;;
  *) fail "message without a runtime: $err" ;;
esac
# The help needs no runtime.
"$wine" "$work/alone/vrg.exe" --help >/dev/null || fail "vrg.exe --help alone"
echo "package: ok"
