#!/usr/bin/env bash
# The instruction panel against a small fake rearrangement service on
# 127.0.0.1: it opens from the edit-mode toolbar, an instruction and Return
# group two applications at once, the layout file keeps the old grid until
# Keep is pressed, Keep saves it and reports "accepted", and the group is
# still there after a restart. A refused instruction shows the service's
# reason.
#
#   ai_rearrange.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/ai_rearrange-{idle,running,awaiting,kept,failed,restarted}.png.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" ai_rearrange "$@"
require_commands Xvfb xdotool import sqlite3 python3
fresh_environment ai_rearrange-sample-apps.log
db="$HOME/Library/Application Support/com.quorvane.mosaro.app.dovozi/db"

service_log="$work/service.log"
: >"$service_log"
python3 "$(dirname "${BASH_SOURCE[0]}")/ai_fake_service.py" "$work/service.port" "$service_log" \
  >"$artifacts/ai_rearrange-service.log" 2>&1 &
track_pid $!
service_up() { [ -s "$work/service.port" ]; }
poll "$wait_seconds" service_up || fail "the fake service did not start (see $artifacts/ai_rearrange-service.log)"
port=$(cat "$work/service.port")
mark_onboarding_done '<key>AIServiceBaseURL</key>' "<string>http://127.0.0.1:$port</string>"
note "fake service on port $port"

start_xvfb ai_rearrange-Xvfb.log
launcher_environment --frames ui
start_launcher ai_rearrange-MosaroMac.log
poll "$wait_seconds" find_window || fail "no visible window named \"Mosaro\" within $wait_seconds s"
click_button "$log" create_db_from_scratch "$window"
poll "$wait_seconds" has_cells || fail "no grid cells after setting up (see $log)"
screen_settled ai_rearrange-grid

groups_named_together() { sqlite3 "file:$db?mode=ro" "SELECT COUNT(*) FROM groups WHERE title = 'Together';" 2>/dev/null; }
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
screen_settled ai_rearrange-failed

# A restart loads the kept group from the layout file.
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
start_launcher ai_rearrange-MosaroMac-restarted.log
poll "$wait_seconds" find_window || fail "no window after the restart"
together_drawn() { alive && cell_frames "$log" | grep -q " Together$"; }
poll "$wait_seconds" together_drawn || {
  screenshot ai_rearrange-restarted
  fail "the group \"Together\" is not on the grid after a restart (see $log)"
}
screen_settled ai_rearrange-restarted
note "OK: instruction applied, kept, reported and still there after a restart; screenshots in $artifacts"
