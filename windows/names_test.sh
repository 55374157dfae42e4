#!/usr/bin/env bash
# names_test.sh VRG WORKDIR - vrg.exe under Wine with names outside the
# ANSI code page, and read-only tables.
#
# VRG runs vrg.exe (the build's wine-vrg script); VRG_WINE is the Wine
# that runs `cmd /c attrib`.  For each name below, a folder of that name
# holds a CSV file, the layout sniff prints for it (--fields @FILE) and
# the table written from it: write, read, read -o, info and check name
# the file in UTF-8, as does the message for a missing one.  A read-only
# table is not replaced (exit 1, the reason said, its bytes and its
# attribute kept, no temporary file left), neither by write nor by read
# -o; a hidden (and archived) one is replaced and keeps both.
set -euo pipefail
vrg=$1 work=$2
wine=${VRG_WINE:-wine}
# Wine takes the command line's bytes in the locale's character set.
export LC_ALL=C.UTF-8
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() { echo "names: $*" >&2; exit 1; }
# The attribute letters attrib shows for FILE in the current folder.
attributes() { "$wine" cmd /c attrib "$1" 2>/dev/null | cut -c1-12 | tr -d ' \r'; }

names=("天気" "Καιρός" "Zürich")
for n in "${names[@]}"; do
  mkdir "$n"
  cd "$n"
  printf 'city,temp\n%s,21\nOslo,-3\n' "$n" > "$n.csv"
  printf 'city:C:12\ntemp:N:3\n' > "$n.spec"
  "$vrg" sniff "$n.csv" > "$n.sniffed" || fail "$n: sniff failed"
  grep -qF "# Layout of $n.csv," "$n.sniffed" || fail "$n: sniff says: $(head -n 1 "$n.sniffed")"
  "$vrg" read "$n.csv" --fields "@$n.sniffed" --format csv | tr -d '\r' > read.csv
  cmp -s read.csv "$n.csv" || fail "$n: the CSV file read by its sniffed layout: $(cat read.csv)"
  "$vrg" write "$n.vrg" --fields "@$n.spec" < "$n.csv" > out 2> err || fail "$n: write: $(cat err)"
  grep -qxF "wrote 2 records to $n.vrg" out || fail "$n: write said: $(cat out)"
  "$vrg" read "$n.vrg" --fields "@$n.spec" --format csv | tr -d '\r' > read.csv
  cmp -s read.csv "$n.csv" || fail "$n: read gives $(cat read.csv)"
  "$vrg" read "$n.vrg" --fields "@$n.spec" --format csv -o "$n.out.csv" || fail "$n: read -o failed"
  [ "$(tr -d '\r' < "$n.out.csv")" = "$(cat "$n.csv")" ] || fail "$n: read -o wrote $(cat "$n.out.csv")"
  cp "$n.out.csv" out.csv
  "$vrg" info "$n.vrg" --fields "@$n.spec" > /dev/null || fail "$n: info failed"
  [ "$("$vrg" check "$n.vrg" --fields "@$n.spec")" = "$n.vrg: 2 lines, no findings" ] ||
    fail "$n: check: $("$vrg" check "$n.vrg" --fields "@$n.spec")"
  status=0
  "$vrg" read "no-$n.vrg" --fields "@$n.spec" 2> err || status=$?
  [ "$status" = 1 ] && grep -qxF "vrg: no-$n.vrg: cannot open: No such file or directory" err ||
    fail "$n: a missing table: exit $status, said $(cat err)"

  # Read-only: neither write nor read -o replaces it.
  cp "$n.vrg" old.vrg
  "$wine" cmd /c attrib +r "$n.vrg" > /dev/null
  "$wine" cmd /c attrib +r "$n.out.csv" > /dev/null
  status=0
  printf 'city,temp\nRome,30\n' | "$vrg" write "$n.vrg" --fields "@$n.spec" > out 2> err ||
    status=$?
  [ "$status" = 1 ] &&
    grep -qxF "vrg: $n.vrg: cannot replace it with the new table: Permission denied" err ||
    fail "$n: write over a read-only table: exit $status, said $(cat err)"
  cmp -s "$n.vrg" old.vrg || fail "$n: the read-only table changed"
  [[ $(attributes "$n.vrg") == *R* ]] || fail "$n: the table lost its read-only attribute"
  status=0
  "$vrg" read "$n.vrg" --fields "@$n.spec" --format json -o "$n.out.csv" 2> err || status=$?
  [ "$status" = 1 ] && grep -qF "vrg: $n.out.csv: cannot replace it" err ||
    fail "$n: read -o over a read-only file: exit $status, said $(cat err)"
  cmp -s "$n.out.csv" out.csv || fail "$n: the read-only output file changed"
  left=$(compgen -G '.vrg-*' || true)
  [ -z "$left" ] || fail "$n: left behind: $left"

  # Hidden and archived: replaced, and it stays so.
  "$wine" cmd /c attrib -r "$n.vrg" > /dev/null
  "$wine" cmd /c attrib +h "$n.vrg" > /dev/null  # Wine's attrib takes one change a call
  [ "$(attributes "$n.vrg")" = AH ] || fail "$n: attrib gave $(attributes "$n.vrg")"
  printf 'city,temp\nRome,30\n' | "$vrg" write "$n.vrg" --fields "@$n.spec" > out 2> err ||
    fail "$n: write over a hidden table: $(cat err)"
  [ "$("$vrg" read "$n.vrg" --fields "@$n.spec" --format csv | tr -d '\r')" = $'city,temp\nRome,30' ] ||
    fail "$n: the hidden table was not replaced"
  [ "$(attributes "$n.vrg")" = AH ] || fail "$n: the replaced table's attributes: $(attributes "$n.vrg")"
  cd ..
done
echo "names: ok"
