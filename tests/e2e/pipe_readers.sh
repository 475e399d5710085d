#!/usr/bin/env bash
# The shell scripts run under pipefail and set -e, where a pipe that ends in a
# reader leaving early (head, grep -q, grep -m) fails now and then, on a busy
# machine more often, and a grep that finds nothing fails the pipe it feeds
# and the value taken from it. Fails on such a pipe in any of them, and when
# the readers of pipes.sh do not read a long input to its end or take an
# empty answer for a failure.
#   pipe_readers.sh <source root>
set -euo pipefail
root=${1:?usage: pipe_readers.sh <source root>}
# shellcheck source=tests/e2e/pipes.sh
source "$root/tests/e2e/pipes.sh"

status=0
for round in 1 2 3; do
  got=$(seq 1 500000 | first_line) || { echo "first_line failed a long pipe (round $round)" >&2; status=1; }
  [ "${got:-}" = 1 ] || { echo "first_line gave \"${got:-}\", not 1" >&2; status=1; }
  got=$(seq 1 500000 | first_lines 3 | paste -sd' ') || { echo "first_lines failed a long pipe (round $round)" >&2; status=1; }
  [ "${got:-}" = "1 2 3" ] || { echo "first_lines 3 gave \"${got:-}\", not \"1 2 3\"" >&2; status=1; }
done

# No match is an empty answer, not a failure; grep's own errors still fail.
got=$(seq 1 5 | matching x) || { echo "matching failed where nothing matched" >&2; status=1; }
[ -z "${got:-}" ] || { echo "matching gave \"$got\" where nothing matched" >&2; status=1; }
got=$(seq 1 12 | matching 1 | paste -sd' ') || { echo "matching failed where lines matched" >&2; status=1; }
[ "${got:-}" = "1 10 11 12" ] || { echo "matching 1 gave \"${got:-}\", not \"1 10 11 12\"" >&2; status=1; }
got=$(seq 1 5 | count_matching x) || { echo "count_matching failed where nothing matched" >&2; status=1; }
[ "${got:-}" = 0 ] || { echo "count_matching gave \"${got:-}\" where nothing matched, not 0" >&2; status=1; }
if (matching x /nonexistent/file 2>/dev/null); then
  echo "matching took an unreadable file for an empty answer" >&2
  status=1
fi

# A line may turn pipefail off for itself, in a subshell, where the early
# exit is the point (a count that stops at a limit).
early_reader='\|[[:space:]]*(head([[:space:]]|$)|grep[[:space:]]([^|]*[[:space:]])?(-[[:alpha:]]*[qm]|--quiet|--silent|--max-count))'
# A grep that feeds a pipe, or a value taken from a substitution that ends in
# grep with no || beside it: nothing matching fails the pipe, and the value's
# assignment ends the script under set -e. Read as logical lines (a line that
# ends in | or \\ goes on); quoted text is not code.
no_match_fails='
  function flush() {
    if (pipe == "") return
    text = pipe
    gsub(/\047[^\047]*\047/, "\047\047", text)
    gsub(/"([^"$]|\$[^(])*"/, "\"\"", text)
    bad = text !~ /^[[:space:]]*#/ &&
      (text ~ /(^|[|;&(!{[:space:]])grep([[:space:]][^|]*)?\|([^|]|$)/ ||
       (text ~ /[A-Za-z_][A-Za-z0-9_]*=\$\(([^)]*[|;(!{[:space:]])?grep[[:space:]]/ && text !~ /\|\|/))
    if (bad) print at ":" pipe
    pipe = ""
  }
  { if (pipe != "") pipe = pipe " " $0; else { pipe = $0; at = NR } }
  !/(\||\\)[[:space:]]*$/ { flush() }
  END { flush() }'
scripts=("$root"/tests/e2e/*.sh "$root"/bench/*.sh "$root"/scripts/* "$root"/scripts/lib/*)
for script in "${scripts[@]}"; do
  [ -f "$script" ] || continue
  # A pipe continued on the next line is read as one line.
  found=$(awk '{ if (pipe != "") pipe = pipe " " $0; else { pipe = $0; at = NR } }
    !/\|[[:space:]]*$/ { print at ":" pipe; pipe = "" }' "$script" |
    matching -E "$early_reader" | matching -vE '^[0-9]+:[[:space:]]*#' | matching -vF 'set +o pipefail')
  if [ -n "$found" ]; then
    echo "${script#"$root"/}: a pipe ends in a reader that leaves early (use first_line or first_lines of tests/e2e/pipes.sh, or grep >/dev/null):" >&2
    echo "$found" >&2
    status=1
  fi
  found=$(awk "$no_match_fails" "$script")
  if [ -n "$found" ]; then
    echo "${script#"$root"/}: a grep whose empty answer fails a pipe or a value (use matching or count_matching of tests/e2e/pipes.sh, or say what happens with ||):" >&2
    echo "$found" >&2
    status=1
  fi
done
exit "$status"
