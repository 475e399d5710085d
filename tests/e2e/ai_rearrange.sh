#!/usr/bin/env bash
# The instruction panel against a small fake rearrangement service on
# 127.0.0.1: it opens from the edit-mode toolbar, an instruction and Return
# group two applications at once, the layout file keeps the old grid until
# Keep is pressed, Keep saves it and reports "accepted", and the group is
# still there after a restart. A refused instruction shows the service's
# reason. Ctrl+Z on a waiting change brings the layout file back row for row
# and reports "undone". A change still waiting at SIGTERM is undone as at
# Quit.
#
#   ai_rearrange.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/ai_rearrange-{idle,running,awaiting,kept,failed,to-revert,
# reverted,restarted}.png and the layout file's rows before and after Revert
# (ai_rearrange-layout-{before,reverted}.sql).
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" ai_rearrange "$@"
require_commands Xvfb xdotool import sqlite3 python3
fresh_environment ai_rearrange-sample-apps.log
db="$HOME/Library/Application Support/com.quorvane.mosaro.app.dovozi/db"

start_ai_service ai_rearrange-service.log
mark_onboarding_done '<key>AIServiceBaseURL</key>' "<string>$ai_service_url</string>"

start_xvfb ai_rearrange-Xvfb.log
launcher_environment --frames ui
start_launcher ai_rearrange-MosaroMac.log
poll "$wait_seconds" find_window || fail "no visible window named \"Mosaro\" within $wait_seconds s"
click_button "$log" create_db_from_scratch "$window"
poll "$wait_seconds" has_cells || fail "no grid cells after setting up (see $log)"
screen_settled ai_rearrange-grid

groups_named_together() { db_query "SELECT COUNT(*) FROM groups WHERE title = 'Together';" 2>/dev/null; }
[ "$(groups_named_together)" = 0 ] || fail "a group \"Together\" exists before any instruction"

open_panel() {
  local mark
  mark=$(log_mark)
  click_button "$log" ai_toolbar_tooltip "$window"
  shown() { logged_since "$mark" "AI panel shown"; }
  poll "$wait_seconds" shown || fail "the instruction panel did not open (see $log)"
}
# A chip fills the field and gives it the keyboard; the text typed over it is the instruction.
instruct() {
  click_button "$log" ai_example_chip_0 "$window"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
}
in_state() { logged_since "$1" "AI panel state: $2"; }

# Edit mode shows the toolbar with the panel's button.
click_button "$log" edit_mode_button "$window"
open_panel
screen_settled ai_rearrange-idle

mark=$(log_mark)
instruct "hold on, put the first two together"
received() { grep -q "^rearrange hold" "$service_log"; }
poll "$wait_seconds" received || fail "the service got no request (see $artifacts/ai_rearrange-service.log)"
poll "$wait_seconds" in_state "$mark" running || fail "the panel did not show the running state (see $log)"
screenshot ai_rearrange-running
touch "$service_log.release"
poll "$wait_seconds" in_state "$mark" awaiting_confirmation || {
  screenshot ai_rearrange-no-result
  fail "no changes to confirm (see $log)"
}
screen_settled ai_rearrange-awaiting
# Applied on screen, not yet in the layout file.
[ "$(groups_named_together)" = 0 ] || fail "the layout file changed before Keep"
[ -e "$db.aisnapshot" ] || fail "no snapshot beside the layout file while changes wait"

click_button "$log" ai_accept "$window"
kept() { alive && [ "$(groups_named_together)" = 1 ]; }
poll "$wait_seconds" kept || fail "Keep did not save the group \"Together\" into $db"
reported() { grep -q "^outcome /api/ai/rearrange/e2e%2F1/outcome accepted" "$service_log"; }
poll "$wait_seconds" reported || fail "no \"accepted\" report at the service (see $service_log)"
screen_settled ai_rearrange-kept

open_panel
mark=$(log_mark)
instruct "refuse this"
poll "$wait_seconds" in_state "$mark" failed || fail "the refusal was not shown (see $log)"
# In the service's own words.
refusal=$(sed -n 's/^refused //p' "$service_log" | tail -n 1)
[ -n "$refusal" ] || fail "the service logged no refusal (see $service_log)"
shown_reason=$(tail -n +$((mark + 1)) "$log" | sed -n 's/.*AI panel failure shown: //p' | tail -n 1)
[ "$shown_reason" = "$refusal" ] ||
  fail "the panel showed \"$shown_reason\", not the service's reason \"$refusal\" (see $log)"
screen_settled ai_rearrange-failed

# Revert: a second change waits; Ctrl+Z, the panel's revert key, undoes it.
# The layout file is then as before the instruction, table for table and row
# for row; the snapshot is gone and "undone" is reported to the service.
sql() { sqlite3 -cmd ".timeout 5000" -cmd ".mode quote" "$@"; }
# Every table of a database (a file: URI) row by row, in rowid order, after
# its schema.
layout_rows() {
  local table tables
  sql "$1" "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name;" || return
  tables=$(sql "$1" "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name;") || return
  [ -n "$tables" ] || return
  for table in $tables; do
    table=${table//\'/}
    echo "-- $table"
    sql "$1" "SELECT rowid, * FROM \"$table\" ORDER BY rowid;" || return
  done
}
live="file:$db?mode=ro"
# A copy of the layout file and its rows, taken while nothing writes to it.
steady_copy() {
  rm -f "$work/before.db"
  sql "$live" ".backup '$work/before.db'" &&
    layout_rows "file:$work/before.db?mode=ro" >"$before" &&
    layout_rows "$live" >"$work/live.sql" && cmp -s "$before" "$work/live.sql"
}
before="$artifacts/ai_rearrange-layout-before.sql"
after="$artifacts/ai_rearrange-layout-reverted.sql"
poll "$wait_seconds" steady_copy || fail "could not copy a steady $db"
together_before=$(groups_named_together)
mark=$(log_mark)
instruct "put these two together"
poll "$wait_seconds" in_state "$mark" awaiting_confirmation || fail "no change to revert (see $log)"
[ -e "$db.aisnapshot" ] || fail "no snapshot beside the layout file while the change to revert waits"
layout_rows "file:$db.aisnapshot?mode=ro" >"$work/snapshot.sql" || fail "could not read $db.aisnapshot"
cmp -s "$before" "$work/snapshot.sql" ||
  fail "the snapshot differs from the layout file before the instruction:"$'\n'"$(diff "$before" "$work/snapshot.sql" | first_lines 20)"
answered=$(sed -n 's/^answer //p' "$service_log" | tail -n 1)
screen_settled ai_rearrange-to-revert
mark=$(log_mark)
xdotool key --clearmodifiers ctrl+z
reverted() { alive && in_state "$mark" idle && logged_since "$mark" "[AI] DB restored from snapshot"; }
poll "$wait_seconds" reverted || fail "Ctrl+Z did not revert the waiting change (see $log)"
[ ! -e "$db.aisnapshot" ] || fail "the snapshot was left behind after Revert"
undone() { grep -qx "outcome /api/ai/rearrange/${answered//\//%2F}/outcome undone" "$service_log"; }
poll "$wait_seconds" undone || fail "no \"undone\" report for $answered at the service (see $service_log)"
# The file is opened again after the restore, and every opening stamps the
# rows without a time (the page rows) with one time of its own; the rows
# expected are those from before with the same stamp.
reverted_rows() {
  cp "$work/before.db" "$work/expected.db" &&
    sql "$work/expected.db" "ATTACH '$live' AS live; UPDATE main.items SET added_at =
      (SELECT added_at FROM live.items WHERE rowid = (SELECT MIN(rowid) FROM main.items WHERE added_at IS NULL))
      WHERE added_at IS NULL;" &&
    layout_rows "file:$work/expected.db?mode=ro" >"$work/expected.sql" &&
    layout_rows "$live" >"$after" && cmp -s "$work/expected.sql" "$after"
}
poll "$wait_seconds" reverted_rows ||
  fail "the layout file after Revert is not as before the instruction:"$'\n'"$(diff "$work/expected.sql" "$after" | first_lines 20)"
[ "$(groups_named_together)" = "$together_before" ] || fail "the reverted group is in $db"
screen_settled ai_rearrange-reverted
note "Revert brought $db back row for row ($(grep -vc '^-- ' "$before") rows)"
open_panel

# Changes still waiting when the session ends (SIGTERM, as at logout) are
# undone as at Quit: the launcher exits normally, the layout file is as
# before the instruction, and no snapshot is left behind.
mark=$(log_mark)
instruct "put the next two together"
poll "$wait_seconds" in_state "$mark" awaiting_confirmation || fail "no change waiting to end the session on (see $log)"
[ -e "$db.aisnapshot" ] || fail "no snapshot beside the layout file while the change waits"
kill -TERM "$app_pid"
status=0
wait "$app_pid" 2>/dev/null || status=$?
[ "$status" = 0 ] || fail "the launcher ended with status $status on SIGTERM instead of quitting (see $log)"
[ ! -e "$db.aisnapshot" ] || fail "the snapshot was left behind after SIGTERM"
[ "$(groups_named_together)" = 1 ] || fail "the change that waited reached $db after SIGTERM"

# A restart loads the kept group from the layout file.
start_launcher ai_rearrange-MosaroMac-restarted.log
poll "$wait_seconds" find_window || fail "no window after the restart"
together_drawn() { alive && cell_frames "$log" | grep " Together$" >/dev/null; }
poll "$wait_seconds" together_drawn || {
  screenshot ai_rearrange-restarted
  fail "the group \"Together\" is not on the grid after a restart (see $log)"
}
screen_settled ai_rearrange-restarted
note "OK: instruction applied, kept, reported and still there after a restart; screenshots in $artifacts"
