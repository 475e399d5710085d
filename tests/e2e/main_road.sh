#!/usr/bin/env bash
# The main road through the launcher: set the layout up, show the grid with
# the hot key, open a group and close it with Escape, search by part of a
# name and launch the first match with Return, then hide with Escape.
#
#   main_road.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/main_road-NN-*.png (one per step) and the programs' output.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" main_road "$@"
require_commands Xvfb xdotool import sqlite3
fresh_environment main_road-sample-apps.log
mark_onboarding_done
start_xvfb main_road-Xvfb.log
launcher_environment --frames ui general dragdrop
db="$HOME/Library/Application Support/com.quorvane.mosaro.app.dovozi/db"
query() { db_query "$1" 2>/dev/null; }
sql_text() { printf '%s' "$1" | sed "s/'/''/g"; }

start_launcher main_road-MosaroMac.log

poll "$wait_seconds" find_window || fail "no visible window named \"Mosaro\" within $wait_seconds s"
note "window $window is up"

# 1. A fresh layout from the set-up screen.
click_button "$log" create_db_from_scratch "$window"
poll "$wait_seconds" has_cells || { screenshot main_road-01-setup; fail "no grid after \"create\" (see $log)"; }
screen_settled main_road-01-grid
note "the grid shows"

# 2. Escape hides the grid (past the search field when the show gave it the
#    keyboard); the hot key shows it again.
escape_hides_grid
[ "$(logged_count 'Hiding Mosaro, trigger: escape')" -ge 1 ] || fail "the hide was not logged with trigger escape"
xdotool key ctrl+shift+2
poll 5 is_visible || fail "the hot key did not show the grid"
screen_settled main_road-02-hotkey
note "Escape hides, the hot key shows"

# 3. Dragging one icon onto another makes a group; a click opens it over the
#    grid and Escape closes it, leaving the window up.
frames=$(cell_frames "$log")
first_page=$(echo "$frames" | tail -n 1 | cut -d' ' -f1)
frame_of() { echo "$frames" | awk -v p="$first_page" -v i="$1" '$1 == p && $2 == i' | tail -n 1; }
read -r _ _ _ sx sy sw sh source_title <<<"$(frame_of 0)"
read -r _ _ _ tx ty tw th target_title <<<"$(frame_of 1)"
[ -n "${target_title:-}" ] || fail "the first page has fewer than two cells"
eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
lines_before=$(wc -l <"$log")
drag_pointer $((X + sx + sw / 2)) $((Y + sy + sh / 2)) $((X + tx + tw / 2)) $((Y + ty + th / 2))
has_group() { [ "$(query "SELECT COUNT(*) FROM items WHERE type = 2;")" -ge 1 ]; }
poll 10 has_group || { screenshot main_road-03-drag; fail "dragging \"$source_title\" onto \"$target_title\" made no group"; }
group_id=$(query "SELECT rowid FROM items WHERE type = 2 LIMIT 1;")
group_cell() {
  tail -n +"$lines_before" "$log" | matching "Cell frame " | matching -F " id=$group_id " | tail -n 1 |
    sed -n 's/.* x=\([0-9-]*\) y=\([0-9-]*\) w=\([0-9]*\) h=\([0-9]*\) title=\(.*\)$/\1 \2 \3 \4 \5/p'
}
has_group_cell() { [ -n "$(group_cell)" ]; }
poll 5 has_group_cell || fail "the group $group_id was never drawn"
screen_settled main_road-03-grouped # the cells are where they stay
read -r gx gy gw gh group_title <<<"$(group_cell)"
note "clicking the group at $((X + gx + gw / 2)),$((Y + gy + gh / 2))"
opened=$(logged_count 'Opening group in overlay')
pointer_to $((X + gx + gw / 2)) $((Y + gy + gh / 2))
xdotool click 1
group_opened() { [ "$(logged_count 'Opening group in overlay')" -gt "$opened" ]; }
poll 5 group_opened || fail "a click on the group did not open it"
screen_settled main_road-03-group-open
mark=$(log_mark)
escape_until group
poll 5 logged_since "$mark" "Group overlay closed" || fail "Escape did not close the group"
stays 1 is_visible || fail "Escape with a group open hid the window"
! logged_since "$mark" "Hiding Mosaro" || fail "Escape with a group open hid the grid"
screen_settled main_road-04-group-closed
note "group \"$group_title\" opened over the grid and closed with Escape"

# 4. Typing part of a name narrows the grid, the first match selected;
#    Return launches it, hides the window and counts the open.
pick=$(query "SELECT a.title FROM apps a JOIN items i ON i.rowid = a.item_id
               JOIN items p ON p.rowid = i.parent_id
              WHERE p.parent_id = (SELECT rowid FROM items WHERE type = 1 LIMIT 1)
                AND a.title NOT IN ('$(sql_text "$source_title")', '$(sql_text "$target_title")')
              ORDER BY length(a.title) DESC LIMIT 1;")
[ -n "$pick" ] || pick=$(query "SELECT title FROM apps ORDER BY length(title) DESC LIMIT 1;")
prefix=${pick:0:5}
bundle=$(query "SELECT bundleid FROM apps WHERE title = '$(sql_text "$pick")' LIMIT 1;")
note "searching \"$prefix\" for \"$pick\" ($bundle)"
lines_before=$(wc -l <"$log")
focus_grid
xdotool type --window "$window" --delay 80 "$prefix"
first_result() {
  tail -n +"$lines_before" "$log" | matching "Cell frame " | matching " index=0 " | tail -n 1 | sed -n 's/.* title=\(.*\)$/\1/p'
}
narrowed() { [ "$(first_result)" = "$pick" ]; }
poll 5 narrowed || { screenshot main_road-05-search; fail "the first result for \"$prefix\" is \"$(first_result)\", not \"$pick\""; }
screen_settled main_road-05-search
launches_of() { cat "$MOSARO_LAUNCH_LOG" 2>/dev/null | grep -c "^$bundle " || true; }
launched_before=$(launches_of)
grid_keys Return
launched() { [ "$(launches_of)" -gt "$launched_before" ]; }
poll 10 launched || fail "Return did not launch $bundle (launches: $(cat "$MOSARO_LAUNCH_LOG" 2>/dev/null))"
poll 5 is_hidden || fail "the window stayed up after the launch"
[ "$(logged_count 'Hiding Mosaro, trigger: app_launched')" -ge 1 ] || fail "the hide was not logged with trigger app_launched"
opened_count() { [ "$(query "SELECT i.open_count FROM items i JOIN apps a ON a.item_id = i.rowid WHERE a.title = '$(sql_text "$pick")';")" = "1" ]; }
poll 5 opened_count || fail "the open count of \"$pick\" did not rise to 1"
screenshot main_road-06-launched
note "\"$pick\" launched, window hidden, open counted"

# 5. Shown again: Escape with nothing open hides it.
xdotool key ctrl+shift+2
poll 5 is_visible || fail "the hot key did not show the grid again"
screen_settled main_road-07-shown-again
escape_hides_grid
[ "$(logged_count 'Hiding Mosaro, trigger: escape')" -ge 2 ] || fail "the last hide was not logged with trigger escape"
note "OK: set-up, hot key, group, search, launch and Escape; screenshots in $artifacts"
