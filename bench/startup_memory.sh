#!/usr/bin/env bash
# Start-up time and resident memory of the launcher under a private X server
# (1280 x 800), each beside the floor of a bare Qt program that opens a window
# and draws what the launcher's first frame shows, the first page's icons and
# titles read from the same layout database (bare_grid_window), over
# generated trees of sample applications with icons.
#
#   startup_memory.sh <MosaroMac> <make-sample-apps> <bare_grid_window> <artifacts dir> [runs]
#
# For 100, 1,000 and 2,000 bundles: the layout is made with "Start from
# scratch" (resident size read when its grid is first drawn complete); then,
# runs times (default 3), the launcher starts on that layout: the process's
# own count from its start to the first grid frame drawn with every icon of
# the page, and its resident size 12 s after start. The bare program runs as
# often on the same database, timed and measured the same way. Medians; the
# table goes to stdout and to <artifacts>/startup_memory.txt.
set -euo pipefail

bare=$3
runs=${5:-3}
# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/common.sh" startup_memory "$1" "$2" "$4"
require_commands Xvfb xdotool
[ -x "$bare" ] || fail "no bare program at $bare"
POLL_INTERVAL=0.02
start_xvfb startup_memory-Xvfb.log

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Resident size of a process in MB.
rss_mb() { awk '/^VmRSS:/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }
# Milliseconds since a process started, by the boot clock.
age_ms() {
  local ticks
  ticks=$(awk '{ sub(/^.*\) /, ""); print $20 }' "/proc/$1/stat")
  awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" '{ printf "%d", ($1 - t / hz) * 1000 }' /proc/uptime
}
older_than() { [ "$(age_ms "$1")" -ge "$2" ]; }
stop_pid() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
frame_ms() { sed -n "s/.*$2 \([0-9]*\) ms after process start.*/\1/p" "$1" | first_line; }

results="$artifacts/startup_memory.txt"
: >"$results"
report() {
  echo "$*" | tee -a "$results"
}
report "bundles | launcher start-up | bare start-up | ratio | launcher RSS 12 s | bare RSS 12 s | ratio | RSS right after scratch | icons refreshed by 12 s"

for count in 100 1000 2000; do
  rm -rf "$work/home" "$work/root" # no layout from the size before
  fresh_environment "startup_memory-$count-sample-apps.log" --count "$count"
  mark_onboarding_done

  # The layout, made from scratch.
  launcher_environment --frames ui
  start_launcher "startup_memory-$count-scratch.log"
  poll "$wait_seconds" find_window || fail "no window at $count bundles"
  click_button "$log" create_db_from_scratch "$window"
  poll 60 logged "First grid frame drawn" || fail "no complete grid after \"create\" at $count bundles (see $log)"
  scratch_rss=$(rss_mb "$app_pid")
  db="$HOME/Library/Application Support/com.quorvane.mosaro.app.dovozi/db"
  poll 30 test -s "$db" || fail "no layout saved at $count bundles"
  stop_pid "$app_pid"
  unset MOSARO_LOG_CELL_FRAMES MOSARO_LOG_BUTTON_FRAMES

  starts=() rss=() bare_starts=() bare_rss=() refreshed=()
  for ((run = 1; run <= runs; run++)); do
    start_launcher "startup_memory-$count-run$run.log"
    poll "$wait_seconds" logged "First grid frame drawn" || fail "no complete grid at $count bundles (see $log)"
    starts+=("$(frame_ms "$log" "First grid frame drawn")")
    poll 30 older_than "$app_pid" 12000
    rss+=("$(rss_mb "$app_pid")")
    # The icons the scanner found changed since they were stored: each is
    # stored again, and memory must not grow with their number.
    refreshed+=("$(grep -c "Refreshed cached icon for" "$log" || true)")
    stop_pid "$app_pid"

    # The floor reads a copy of the layout as the launcher left it (with
    # any journal it left), so it never writes the launcher's own file.
    rm -f "$work/floor-db" "$work/floor-db-journal"
    cp "$db" "$work/floor-db"
    if [ -f "$db-journal" ]; then cp "$db-journal" "$work/floor-db-journal"; fi
    bare_log="$artifacts/startup_memory-$count-bare$run.log"
    "$bare" --database "$work/floor-db" >"$bare_log" 2>&1 &
    bare_pid=$!
    track_pid "$bare_pid"
    bare_drawn() { grep -q "first frame drawn" "$bare_log"; }
    poll "$wait_seconds" bare_drawn || fail "the bare program drew nothing (see $bare_log)"
    grep -q "^page: [1-9][0-9]* icons" "$bare_log" || fail "the bare program found no icons in the layout (see $bare_log)"
    bare_starts+=("$(frame_ms "$bare_log" "first frame drawn")")
    poll 30 older_than "$bare_pid" 12000
    bare_rss+=("$(rss_mb "$bare_pid")")
    stop_pid "$bare_pid"
  done
  s=$(median "${starts[@]}")
  bs=$(median "${bare_starts[@]}")
  r=$(median "${rss[@]}")
  br=$(median "${bare_rss[@]}")
  report "$count | $s ms | $bs ms | $(awk -v a="$s" -v b="$bs" 'BEGIN { printf "%.1fx", a / (b > 0 ? b : 1) }') |" \
    "$r MB | $br MB | $(awk -v a="$r" -v b="$br" 'BEGIN { printf "%.1fx", a / b }') | $scratch_rss MB |" \
    "$(median "${refreshed[@]}")" \
    "(runs: ${starts[*]} ms; bare ${bare_starts[*]} ms)"
done
