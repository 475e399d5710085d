#!/usr/bin/env bash
# A change of the instruction panel that waits for Keep or Revert belongs to
# the layout on show. While it waits: loading a layout file (Ctrl+O) and
# reading the layout file again (Ctrl+R) are refused with a message and
# leave the change, its snapshot and the file as they are; the preferences
# (Ctrl+,) open beneath the panel and have the keys; launching an
# application hides the window and the change still waits when it comes
# back, where Keep (Ctrl+Return) saves it. A second change still waiting at
# SIGTERM is undone, and a new start shows the layout as kept.
#
#   ai_waiting.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/ai_waiting-*.png and the programs' output.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" ai_waiting "$@"
require_commands Xvfb xdotool import sqlite3 python3
fresh_environment ai_waiting-sample-apps.log
db="$HOME/Library/Application Support/com.quorvane.mosaro.app.dovozi/db"

start_ai_service ai_waiting-service.log
# The hot key brings the window back after a launch hid it: F6 alone.
mark_onboarding_done '<key>AIServiceBaseURL</key>' "<string>$ai_service_url</string>" \
  '<key>Mosaro.HotkeyKeyCode</key>' '<integer>97</integer>' \
  '<key>Mosaro.HotkeyModifiers</key>' '<integer>0</integer>' \
  '<key>Mosaro.HotkeyString</key>' '<string>F6</string>'

start_xvfb ai_waiting-Xvfb.log
launcher_environment --frames ui general
start_launcher ai_waiting-MosaroMac.log
poll "$wait_seconds" find_window || fail "no visible window named \"Mosaro\" within $wait_seconds s"
click_button "$log" create_db_from_scratch "$window"
poll "$wait_seconds" has_cells || fail "no grid cells after setting up (see $log)"
screen_settled ai_waiting-grid

groups_named_together() { db_query "SELECT COUNT(*) FROM groups WHERE title = 'Together';" 2>/dev/null; }
in_state() { logged_since "$1" "AI panel state: $2"; }
requests() { count_matching "^rearrange " "$service_log"; }
# A change waiting: edit mode, the panel, an instruction from a chip's field.
make_change_wait() {
  local mark
  mark=$(log_mark)
  click_button "$log" ai_toolbar_tooltip "$window"
  poll "$wait_seconds" logged_since "$mark" "AI panel shown" || fail "the instruction panel did not open (see $log)"
  click_button "$log" ai_example_chip_0 "$window"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
  poll "$wait_seconds" in_state "$mark" awaiting_confirmation || fail "no change waiting (see $log)"
  [ -e "$db.aisnapshot" ] || fail "no snapshot beside the layout file while the change waits"
}
# The change is still waiting: the panel's Keep is on screen, its snapshot
# beside the file, the file without it.
still_waiting() {
  local what=$1
  alive
  ! logged_since "$waiting_mark" "[AI] DB restored from snapshot" || fail "$what reverted the waiting change (see $log)"
  ! logged_since "$waiting_mark" "AI panel state: idle" || fail "$what closed the waiting panel (see $log)"
  [ -e "$db.aisnapshot" ] || fail "$what took the snapshot away"
  [ "$(groups_named_together)" = "$together_before" ] || fail "$what saved the waiting change into $db"
}

click_button "$log" edit_mode_button "$window"
together_before=$(groups_named_together)
waiting_mark=$(log_mark)
make_change_wait "put the first two together"
screen_settled ai_waiting-awaiting
note "a change waits for Keep or Revert"

# 1. Ctrl+O and Ctrl+R: refused with a message, nothing opens or reloads.
for keys in "ctrl+o Loading a layout file" "ctrl+r Reading the layout file again"; do
  read -r key what <<<"$keys"
  mark=$(log_mark)
  focus_grid
  xdotool key --window "$window" "$key"
  refused() { logged_since "$mark" "[AI] $what was refused"; }
  poll "$wait_seconds" refused || { screenshot "ai_waiting-$key"; fail "$key was not refused while the change waits (see $log)"; }
  poll "$wait_seconds" logged_since "$mark" "Toast shown" || fail "$key was refused without a message (see $log)"
  ! logged_since "$mark" "Loading grid file" || fail "$key loaded a layout file"
  ! logged_since "$mark" "Initializing database with path" || fail "$key read the layout file again"
  [ -z "$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | matching -vx "$window")" ] ||
    fail "$key opened a window while the change waits"
  still_waiting "$key"
  note "$key was refused with a message; the change still waits"
done
screen_settled ai_waiting-refused

# 2. The preferences open beneath the waiting panel and have the keys.
mark=$(log_mark)
requests_before=$(requests)
focus_grid
xdotool key --window "$window" ctrl+comma
poll "$wait_seconds" logged_since "$mark" "Button frame name=preferences_close " || fail "Ctrl+, did not open the preferences"
poll "$wait_seconds" button_settled preferences_close || fail "the preferences kept moving (see $log)"
screen_settled ai_waiting-preferences
xdotool type --delay 60 cal
xdotool key Return Escape
poll "$wait_seconds" logged_since "$mark" "Escape intercepted in PopupKeyView" || fail "Escape did not reach the preferences (see $log)"
escape_line=$((mark + $(tail -n +$((mark + 1)) "$log" | matching -n "Escape intercepted in PopupKeyView" | first_line | cut -d: -f1)))
! sed -n "$((mark + 1)),${escape_line}p" "$log" | grep -F "Search field focused: 1" >/dev/null ||
  fail "the search field took the keys under the preferences"
poll "$wait_seconds" logged_since "$mark" "Button hidden name=preferences_close" || fail "Escape did not close the preferences"
[ "$(requests)" = "$requests_before" ] || fail "keys under the preferences sent an instruction"
still_waiting "the preferences"
note "the preferences had the keys beneath the waiting panel"

# 3. Launching an application hides the window; the change still waits.
mark=$(log_mark)
escape_until "edit mode"
launches() { if [ -f "$MOSARO_LAUNCH_LOG" ]; then wc -l <"$MOSARO_LAUNCH_LOG"; else echo 0; fi; }
launches_before=$(launches)
eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
read -r _ _ _ cx cy cw ch title <<<"$(cell_frames "$log" | matching -v " Together$" | tail -n 1)"
[ -n "${title:-}" ] || fail "no application cell to launch (see $log)"
mark=$(log_mark)
xdotool mousemove --sync $((X + cx + cw / 2)) $((Y + cy + ch / 2)) click 1
launched() { [ "$(launches)" -gt "$launches_before" ]; }
poll "$wait_seconds" launched || fail "the click on \"$title\" launched nothing (see $log)"
poll "$wait_seconds" is_hidden || fail "the launch did not hide the window"
still_waiting "launching \"$title\""
mark=$(log_mark)
xdotool key F6
poll "$wait_seconds" is_visible || fail "the hot key did not bring the window back"
poll "$wait_seconds" logged_since "$mark" "Button frame name=ai_accept " || {
  screenshot ai_waiting-back
  fail "the waiting panel's Keep is not on screen after the window came back (see $log)"
}
still_waiting "showing the window again"
screen_settled ai_waiting-back
note "launching \"$title\" kept the change waiting"

# 4. Keep saves it.
mark=$(log_mark)
focus_grid
xdotool key --window "$window" ctrl+Return
kept() { alive && [ "$(groups_named_together)" = $((together_before + 1)) ]; }
poll "$wait_seconds" kept || fail "Keep did not save the waiting change into $db (see $log)"
poll "$wait_seconds" in_state "$mark" idle || true
[ ! -e "$db.aisnapshot" ] || fail "the snapshot was left behind after Keep"
note "Keep saved the change that waited through the refusals and the launch"

# 5. A second change waiting at SIGTERM is undone; a new start shows the kept one.
click_button "$log" edit_mode_button "$window"
waiting_mark=$(log_mark)
together_before=$(groups_named_together)
make_change_wait "put the next two together"
kill -TERM "$app_pid"
status=0
wait "$app_pid" 2>/dev/null || status=$?
[ "$status" = 0 ] || fail "the launcher ended with status $status on SIGTERM (see $log)"
[ ! -e "$db.aisnapshot" ] || fail "the snapshot was left behind after SIGTERM"
[ "$(groups_named_together)" = "$together_before" ] || fail "the change that waited at SIGTERM reached $db"
start_launcher ai_waiting-MosaroMac-restarted.log
poll "$wait_seconds" find_window || fail "no window after the restart"
together_drawn() { alive && cell_frames "$log" | grep " Together$" >/dev/null; }
poll "$wait_seconds" together_drawn || {
  screenshot ai_waiting-restarted
  fail "the kept group is not on the grid after a restart (see $log)"
}
screen_settled ai_waiting-restarted
note "OK: a waiting change was kept through refused replacements, the preferences and a launch; screenshots in $artifacts"
