#!/usr/bin/env bash
# How long a quit takes while the launcher is busiest in the background,
# under a private X server, over generated trees of sample applications with
# icons. No floor: the goal is a couple of seconds at any size.
#
#   quit_time.sh <MosaroMac> <make-sample-apps> <artifacts dir> [counts...]
#
# For each count (default 1000 and 20000): SIGTERM is sent while "Start
# from scratch" makes the layout (the bundles are being listed); then the
# layout is made with "Start from scratch" and SIGTERM is sent as soon as
# the grid is first drawn complete (the icon pre-cache is then storing
# every icon); then the
# launcher starts on that layout with the icons it stored taken out of it
# (as after a start cut short by a kill) and SIGTERM is sent once the
# start's icon pass has stored its first icon. Each figure is the wall time
# from the signal to the process's end; the exit status must be 0 and the
# layout whole. The table goes to stdout and to <artifacts>/quit_time.txt.
# QUIT_TIME_SAMPLES names a folder for the sample trees (a tmpfs such as
# /dev/shm writes 20,000 bundles in minutes, not an hour); the home folder
# with the layout stays in the scratch folder on disk.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/common.sh" quit_time "$1" "$2" "$3"
shift 3
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 20000)
require_commands Xvfb xdotool sqlite3
POLL_INTERVAL=0.02
start_xvfb quit_time-Xvfb.log

samples=""
remove_samples() { [ -z "$samples" ] || rm -rf "$samples"; }
e2e_before_cleanup=remove_samples

results="$artifacts/quit_time.txt"
: >"$results"
report() {
  echo "$*" | tee -a "$results"
}
# Sends SIGTERM and sets $elapsed to the milliseconds until the process
# ended (not in a subshell: the launcher is this shell's child); fails
# unless it ended with status 0.
elapsed=0
term_and_wait() {
  local start status=0
  start=$(now_ms)
  kill -TERM "$app_pid"
  wait "$app_pid" 2>/dev/null || status=$?
  elapsed=$(($(now_ms) - start))
  [ "$status" = 0 ] || fail "the launcher ended with status $status on SIGTERM (see $log)"
}
# Starts the launcher, clicks "Start from scratch" and quits at the log
# line: quit_after_scratch <log name part> <line>.
quit_after_scratch() {
  start_launcher "quit_time-$count-$1.log"
  poll "$wait_seconds" find_window || fail "no window at $count bundles"
  click_button "$log" create_db_from_scratch "$window"
  poll 120 logged "$2" || fail "no \"$2\" after \"create\" at $count bundles (see $log)"
  term_and_wait
}
whole() {
  [ "$(sqlite3 "file:$db?mode=ro" "PRAGMA integrity_check;")" = ok ] || fail "the layout is damaged after the quit (see $log)"
}

report "bundles | quit during \"start from scratch\" | quit right after it | quit during the start's icon pass | stored icons left by the icon pass"
for count in "${counts[@]}"; do
  samples=$(mktemp -d "${QUIT_TIME_SAMPLES:-$work}/quit_time-root.XXXXXX")
  rm -rf "$work/home" "$work/runtime"
  export HOME="$work/home" MOSARO_SYSTEM_ROOT="$samples" XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  "$tool" --root "$MOSARO_SYSTEM_ROOT" --count "$count" >"$artifacts/quit_time-$count-sample-apps.log" 2>&1 ||
    fail "make-sample-apps failed at $count bundles"
  mark_onboarding_done
  db="$HOME/Library/Application Support/com.quorvane.mosaro.app.dovozi/db"

  launcher_environment --frames ui
  # Quit while "Start from scratch" lists the bundles and makes the layout.
  quit_after_scratch making "Creating Launchpad database"
  making=$elapsed
  [ ! -e "$db" ] || whole
  rm -rf "$(dirname "$db")"

  quit_after_scratch scratch "First grid frame drawn"
  scratch=$elapsed
  whole
  unset MOSARO_LOG_CELL_FRAMES MOSARO_LOG_BUTTON_FRAMES

  sqlite3 "$db" "DELETE FROM image_cache;"
  start_launcher "quit_time-$count-icon-pass.log"
  poll 120 logged "after bundle changes" || fail "no icon pass at $count bundles (see $log)"
  term_and_wait
  pass=$elapsed
  whole
  left=$(sqlite3 "file:$db?mode=ro" "SELECT COUNT(*) FROM image_cache;")
  report "$count | $making ms | $scratch ms | $pass ms | $left"
  rm -rf "$samples"
done
