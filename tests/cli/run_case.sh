#!/usr/bin/env bash
# run_case.sh VRG CASE FIXTURES EXAMPLES WORKROOT
#
# Runs one case file of tests/cli/cases and compares what it prints with
# what the case expects.  A case file has sections, each opened by a line
# of its own; lines before the first section are comments:
#   run:        bash lines, run in a scratch directory holding copies of the
#               fixtures and the examples, with `vrg` on the PATH
#   stdin:      what the run reads on standard input (default: nothing)
#   stdout:     what it must print on standard output (default: nothing)
#   stderr:     what it must print on standard error (default: nothing)
#   status: N   the exit status of the run's last command (default: 0)
# In every section "<CR>" stands for the byte 0x0D and "<1A>" for 0x1A, so
# that line ends and end markers are compared exactly and stay visible.
set -u
vrg=$1 case=$2 fixtures=$3 examples=$4 root=$5
name=$(basename "$case" .case)
work=$root/$name
spec=$work/.case

rm -rf "$work"
mkdir -p "$spec" "$work/.bin"
cp -R "$fixtures"/. "$work"/
cp -R "$examples"/. "$work"/
ln -s "$vrg" "$work/.bin/vrg"

awk -v dir="$spec" '
  /^(run|stdin|stdout|stderr):$/ { sect = substr($0, 1, length($0) - 1); printf "" > (dir "/" sect); next }
  /^status: [0-9]+$/             { print $2 > (dir "/status"); sect = ""; next }
  sect != ""                     { print > (dir "/" sect) }
' "$case"
for s in stdin stdout stderr; do [ -f "$spec/$s" ] || : > "$spec/$s"; done
[ -f "$spec/status" ] || echo 0 > "$spec/status"

decode() { LC_ALL=C sed 's/<CR>/\r/g; s/<1A>/\x1a/g' "$1"; }
encode() { LC_ALL=C sed 's/\r/<CR>/g; s/\x1a/<1A>/g' "$1"; }

decode "$spec/stdin" > "$spec/stdin.bytes"
(cd "$work" && PATH="$work/.bin:$PATH" bash "$spec/run" < "$spec/stdin.bytes" \
   > "$spec/stdout.bytes" 2> "$spec/stderr.bytes")
rc=$?

failed=0
for s in stdout stderr; do
  encode "$spec/$s.bytes" > "$spec/$s.actual"
  if ! diff -u --label "expected $s" --label "actual $s" "$spec/$s" "$spec/$s.actual"; then
    failed=1
  fi
done
expected_rc=$(cat "$spec/status")
if [ "$rc" != "$expected_rc" ]; then
  echo "exit status $rc, expected $expected_rc"
  failed=1
fi
[ $failed -eq 0 ] && echo "$name: ok"
exit $failed
