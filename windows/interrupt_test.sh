#!/usr/bin/env bash
# interrupt_test.sh VRG WORKDIR - Ctrl-C during `vrg write` under Wine.
#
# VRG runs vrg.exe (the build's wine-vrg script).  A write waits on a FIFO
# with its temporary file made; it is then sent SIGINT, which Wine hands
# to the program as the console's Ctrl-C.  The write must end as an
# interrupted console program ends (0xC000013A, of which the exit status
# here keeps the low byte, 58), with no message, the old table as it was
# and no temporary file left.
set -euo pipefail
vrg=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() { echo "interrupt: $*" >&2; exit 1; }

printf 'old' > t.vrg
mkfifo feed
set -m  # the job starts with SIGINT as it is, not ignored
"$vrg" write t.vrg --fields A:C:1 < feed 2> err &
pid=$!
exec 3> feed
printf 'A\nx\n' >&3
for _ in $(seq 400); do
  compgen -G '.vrg-*.partial' > /dev/null && break
  sleep 0.05
done
compgen -G '.vrg-*.partial' > /dev/null || fail "no temporary file appeared"
kill -INT "$pid"
status=0
wait "$pid" || status=$?
exec 3>&-
[ "$status" = 58 ] || fail "exit status $status, expected 58 (0xC000013A)"
[ ! -s err ] || fail "said: $(cat err)"
[ "$(cat t.vrg)" = old ] || fail "the old table changed"
left=$(ls -A | grep -v '^t\.vrg$\|^feed$\|^err$' || true)
[ -z "$left" ] || fail "left behind: $left"
echo "interrupt: ok"
