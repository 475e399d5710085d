#!/usr/bin/env bash
# In edit mode icons are dragged with the pointer as outside it: one icon
# dropped onto another makes a group, and three icons selected with
# Ctrl+click and dragged by one of them onto the next page (through the
# grid's right edge) move there together. Both are saved in the layout
# database.
#
#   edit_mode_drag.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/edit_mode_drag-{edit,group,selected,moved}.png and the
# programs' output.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" edit_mode_drag "$@"
require_commands Xvfb xdotool import sqlite3
fresh_environment edit_mode_drag-sample-apps.log
mark_onboarding_done
start_xvfb edit_mode_drag-Xvfb.log
db="$HOME/Library/Application Support/com.quorvane.mosaro.app.dovozi/db"
launcher_environment --frames ui dragdrop
start_launcher edit_mode_drag-MosaroMac.log
poll "$wait_seconds" find_window || fail "no visible window named \"Mosaro\" within $wait_seconds s"
click_button "$log" create_db_from_scratch "$window"
poll "$wait_seconds" has_cells || fail "no grid cells within $wait_seconds s after setting up (see $log)"
screen_settled edit_mode_drag-grid

first_page=$(cell_frames "$log" | first_line | cut -d' ' -f1)
# The last logged frame of an item of the first page: "page index id x y w h title".
frame_of() { cell_frames "$log" | awk -v p="$first_page" -v i="$1" '$1 == p && $2 == i' | tail -n 1; }
# The screen point inside an item's icon, above its title (a click on the
# title renames it), as "x y".
icon_point() {
  local x y w h
  read -r _ _ _ x y w h _ <<<"$1"
  echo "$((X + x + w / 2)) $((Y + y + h / 3))"
}
title_of() {
  local title
  read -r _ _ _ _ _ _ _ title <<<"$1"
  echo "$title"
}
# The items table beside a failure.
fail_with_items() {
  screenshot "$1"
  db_query "SELECT i.rowid, i.type, i.parent_id, i.ordering, a.title FROM items i
    LEFT JOIN apps a ON a.item_id = i.rowid;" >"$artifacts/edit_mode_drag-items.txt" 2>&1 || true
  fail "$2 (items in $artifacts/edit_mode_drag-items.txt)"
}

# Edit mode: its toolbar comes up, and the page is laid out again.
mark=$(log_mark)
grid_keys ctrl+e
toolbar_shown() { logged_since "$mark" "Button frame name=add_missing_applications "; }
poll "$wait_seconds" toolbar_shown || fail "Ctrl+E brought no edit-mode toolbar (see $log)"
screen_settled edit_mode_drag-edit
eval "$(xdotool getwindowgeometry --shell "$window")"

# 1. One icon onto another.
source_cell=$(frame_of 0)
target_cell=$(frame_of 1)
[ -n "$source_cell" ] && [ -n "$target_cell" ] || fail "the first page has fewer than two cells (see $log)"
source_title=$(title_of "$source_cell")
target_title=$(title_of "$target_cell")
note "in edit mode, dragging \"$source_title\" onto \"$target_title\""
read -r from_x from_y <<<"$(icon_point "$source_cell")"
read -r to_x to_y <<<"$(icon_point "$target_cell")"
drag_pointer "$from_x" "$from_y" "$to_x" "$to_y"
grouped() { alive && group_holds "$source_title" "$target_title"; }
poll 10 grouped || fail_with_items edit_mode_drag-group "no group holding \"$source_title\" and \"$target_title\" in $db"
screen_settled edit_mode_drag-group
note "a group holds \"$source_title\" and \"$target_title\""

# 2. Three icons selected with Ctrl+click, dragged by the middle one onto
# the next page. The page was laid out again after the group was made.
picked=()
points=()
for index in 3 4 5; do
  cell=$(frame_of "$index")
  [ -n "$cell" ] || fail "the first page has no item $index (see $log)"
  picked+=("$(title_of "$cell")")
  points+=("$(icon_point "$cell")")
done
note "selecting \"${picked[0]}\", \"${picked[1]}\" and \"${picked[2]}\""
for point in "${points[@]}"; do
  # shellcheck disable=SC2086
  pointer_to $point
  xdotool keydown ctrl click 1 keyup ctrl
done
screen_settled edit_mode_drag-selected

read -r from_x from_y <<<"${points[1]}"
mark=$(log_mark)
pointer_to "$from_x" "$from_y"
xdotool mousedown 1
pointer_to $((from_x + 16)) "$from_y"
drag_started() { logged_since "$mark" "Drag session started"; }
poll "$wait_seconds" drag_started || {
  xdotool mouseup 1
  fail "no drag session began (see $log)"
}
# Into the right edge: the next page comes.
pointer_to $((from_x + 40)) "$from_y"
pointer_to $((X + WIDTH - 15)) "$from_y"
next_page=""
turned() {
  alive
  next_page=$(tail -n +$((mark + 1)) "$log" | matching -o "Cell frame page=[0-9]*" | cut -d= -f2 |
    awk -v p="$first_page" '$1 != p' | tail -n 1)
  [ -n "$next_page" ]
}
poll "$wait_seconds" turned || {
  xdotool mouseup 1
  fail "dragging into the right edge did not turn the page (see $log)"
}
# Let go in the gap before the next page's second item.
next_frame() { cell_frames "$log" | awk -v p="$next_page" -v i="$1" '$1 == p && $2 == i' | tail -n 1; }
settled_on_next() { alive && [ -n "$(next_frame 1)" ]; }
poll "$wait_seconds" settled_on_next || {
  xdotool mouseup 1
  fail "the next page has fewer than two cells (see $log)"
}
neighbour=$(title_of "$(next_frame 0)")
read -r _ _ _ nx ny nw nh _ <<<"$(next_frame 1)"
pointer_to $((X + nx + nw / 20)) $((Y + ny + nh / 3))
xdotool mouseup 1

# The three lie together on the page of "$neighbour", one after another.
moved_together() {
  alive
  local where
  where=$(db_query "
    SELECT COUNT(DISTINCT a.parent_id), MAX(a.ordering) - MIN(a.ordering), COUNT(*),
           MAX(a.parent_id = (SELECT n.parent_id FROM items n JOIN apps na ON na.item_id = n.rowid
                               WHERE na.title = $(sql_text "$neighbour")))
      FROM items a JOIN apps ap ON ap.item_id = a.rowid
     WHERE ap.title IN ($(sql_text "${picked[0]}"), $(sql_text "${picked[1]}"), $(sql_text "${picked[2]}"));" 2>/dev/null) ||
    return 1
  [ "$where" = "1|2|3|1" ]
}
poll 10 moved_together || fail_with_items edit_mode_drag-moved "the three selected icons did not move together next to \"$neighbour\""
screen_settled edit_mode_drag-moved
note "OK: in edit mode a drag made a group, and three selected icons moved together to the next page; screenshots in $artifacts"
