#!/usr/bin/env bash
# The shell scripts run under pipefail, where a pipe that ends in a reader
# leaving early (head, grep -q, grep -m) fails now and then, on a busy machine
# more often. Fails on such a pipe in any of them, and when the readers of
# pipes.sh do not read a long input to its end.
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

# A line may turn pipefail off for itself, in a subshell, where the early
# exit is the point (a count that stops at a limit).
early_reader='\|[[:space:]]*(head([[:space:]]|$)|grep[[:space:]]([^|]*[[:space:]])?(-[[:alpha:]]*[qm]|--quiet|--silent|--max-count))'
scripts=("$root"/tests/e2e/*.sh "$root"/bench/*.sh "$root"/scripts/* "$root"/scripts/lib/*)
for script in "${scripts[@]}"; do
  [ -f "$script" ] || continue
  # A pipe continued on the next line is read as one line.
  found=$(awk '{ if (pipe != "") pipe = pipe " " $0; else { pipe = $0; at = NR } }
    !/\|[[:space:]]*$/ { print at ":" pipe; pipe = "" }' "$script" |
    grep -E "$early_reader" | grep -vE '^[0-9]+:[[:space:]]*#' | grep -vF 'set +o pipefail' || true)
  if [ -n "$found" ]; then
    echo "${script#"$root"/}: a pipe ends in a reader that leaves early (use first_line or first_lines of tests/e2e/pipes.sh, or grep >/dev/null):" >&2
    echo "$found" >&2
    status=1
  fi
done
exit "$status"
