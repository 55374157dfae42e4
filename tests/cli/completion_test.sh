#!/usr/bin/env bash
# completion_test.sh COMPLETION EXAMPLES
#
# The bash completion vrg --generate bash made, sourced in a plain bash (no
# bash-completion package) and called as bash calls it on <Tab>: with
# COMP_WORDS and COMP_CWORD set, its function fills COMPREPLY.
set -u
completion=$1 examples=$2
cd "$examples" || exit 1
source "$completion" || { echo "completion_test: cannot source $completion"; exit 1; }
[ "$(complete -p vrg)" = "complete -o filenames -F _vrg vrg" ] ||
  { echo "completion_test: vrg is bound otherwise: $(complete -p vrg)"; exit 1; }

failed=0
# expect WANT WORD...: completing the last WORD gives WANT (the words of
# COMPREPLY, sorted, one space between).
expect() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vrg
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
  got=${got% }
  if [ "$got" != "$want" ]; then
    echo "completion_test: ${COMP_WORDS[*]}<Tab>: got \"$got\", want \"$want\""
    failed=1
  fi
}

expect "read" vrg re                               # a command
expect "sniff stat" vrg s
expect "--version" vrg --v                          # the tool's own option
expect "--fields --format" vrg read --f             # a command's option
expect "--offset --output" vrg read --o
expect "--delimiter" vrg write --de                 # only that command's
expect "" vrg info --format                         # info has no --format
expect "csv" vrg read x --format c                  # an option's choices
expect "" vrg read x --limit ""                     # a count: no files
expect "customers.spec customers.vrg" vrg read cust # a file
expect "customers.spec" vrg read customers.vrg --fields customers.s
expect "" vrg nosuch ""
[ $failed -eq 0 ] && echo "completion: ok"
exit $failed
