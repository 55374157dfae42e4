#!/usr/bin/env bash
# console_test.sh BIN WORKDIR - vrg.exe on a console and on a pipe, under
# Wine ($VRG_WINE, in the prefix of WINEPREFIX).
#
# Wine gives a program a console when it runs on a terminal: `script`
# makes one, and the console's text comes back through it as UTF-8.  The
# console is set to code page 437 (chcp), in which the UTF-8 bytes of "é"
# would read "├⌐": vrg.exe must show the characters (WriteConsoleW) on
# standard output and standard error alike, and a pipe must get the bytes
# unchanged.  Fails with the first difference.
set -euo pipefail
bin=$1 work=$2
wine=${VRG_WINE:-wine}
rm -rf "$work"
mkdir -p "$work"
cp "$bin/vrg.exe" "$bin/BRELOM.DLL" "$bin/VIRGA.RDD" "$work/"
cd "$work"

fail() { echo "console: $*" >&2; exit 1; }
e=$'\xc3\xa9'  # é in UTF-8

printf 'N\r\nEst%se\r\n' "$e" | "$wine" vrg.exe write u.vrg --fields N:C:8 >/dev/null

# On a pipe: the bytes as they are, CR LF of CSV included.
[ "$("$wine" vrg.exe read u.vrg --fields N:C:8 --format csv | od -An -tx1 | tr -d ' \n')" = \
  "4e0d0a457374c3a9650d0a" ] || fail "a pipe did not get the bytes unchanged"

# On the console, in code page 437.
on_console() {
  LANG=C.UTF-8 timeout 60 script -qec "$wine cmd /c 'chcp 437 >nul & $*'" /dev/null </dev/null |
    tr -d '\r' | sed 's/\x1b\[[?0-9;]*[A-Za-z]//g'
  true  # only the text shown is checked here, not the status
}
shown=$(on_console vrg.exe read u.vrg --fields N:C:8 --format csv)
case "$shown" in
  *"Est${e}e"*) ;;
  *) fail "standard output on the console: [$shown]" ;;
esac
# Standard error: a message that quotes a value holding é.
printf 'N\r\nEst%se\r\n' "$e" >bad.csv
shown=$(on_console vrg.exe write n.vrg --fields N:N:8 '<' bad.csv)
case "$shown" in
  *"\"Est${e}e\" is not a number"*) ;;
  *) fail "standard error on the console: [$shown]" ;;
esac
echo "console: ok"
