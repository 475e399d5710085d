#!/usr/bin/env bash
# Dragging one application icon onto another with the pointer makes a group,
# and the group is saved in the layout database; dragging one of them out of
# the open group's panel onto the grid takes it out of that group again.
#
#   drag_to_group.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/drag_to_group-{before,after,open,out}.png and the
# programs' output.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" drag_to_group "$@"
require_commands Xvfb xdotool import sqlite3
fresh_environment drag_to_group-sample-apps.log
mark_onboarding_done
start_xvfb drag_to_group-Xvfb.log
db="$HOME/Library/Application Support/com.quorvane.mosaro.app.dovozi/db"
# The page logs where its cells lie in the window.
launcher_environment --frames ui dragdrop
start_launcher drag_to_group-MosaroMac.log
poll "$wait_seconds" find_window || fail "no visible window named \"Mosaro\" within $wait_seconds s"
note "window $window is up"

# A fresh home has no layout yet: "start from scratch" on the set-up screen.
note "setting the layout up from scratch"
click_button "$log" create_db_from_scratch "$window"
poll "$wait_seconds" has_cells || {
  screenshot drag_to_group-setup
  fail "no grid cells within $wait_seconds s after setting up (see $log)"
}
screen_settled drag_to_group-grid # the first layout passes are over

# The last logged frame of each of the first page's first two items.
cells=$(cell_frames "$log")
first_page=$(echo "$cells" | first_line | cut -d' ' -f1)
frame_of() { echo "$cells" | awk -v p="$first_page" -v i="$1" '$1 == p && $2 == i' | tail -n 1; }
source_cell=$(frame_of 0)
target_cell=$(frame_of 1)
[ -n "$source_cell" ] && [ -n "$target_cell" ] || fail "the first page has fewer than two cells (see $log)"
read -r _ _ source_id sx sy sw sh source_title <<<"$source_cell"
read -r _ _ target_id tx ty tw th target_title <<<"$target_cell"
note "dragging \"$source_title\" ($source_id) onto \"$target_title\" ($target_id)"

eval "$(xdotool getwindowgeometry --shell "$window")"
from_x=$((X + sx + sw / 2))
from_y=$((Y + sy + sh / 2))
to_x=$((X + tx + tw / 2))
to_y=$((Y + ty + th / 2))
screenshot drag_to_group-before
drag_pointer "$from_x" "$from_y" "$to_x" "$to_y"

# The group is saved 10 ms after the drop: poll the database for it.
# Fails with a screenshot and the items table beside the message.
fail_with_items() {
  screenshot "$1"
  db_query "SELECT rowid, type, parent_id, ordering FROM items;" >"$artifacts/drag_to_group-items.txt" 2>&1 || true
  fail "$2 (items in $artifacts/drag_to_group-items.txt)"
}
group_holds_both() { alive && group_holds "$source_title" "$target_title"; }
if ! poll 10 group_holds_both; then
  fail_with_items drag_to_group-after "no group holding \"$source_title\" and \"$target_title\" in $db"
fi
screenshot drag_to_group-after
note "a group holds \"$source_title\" and \"$target_title\""

# Out again: open the group, drag "$source_title" from its panel and let go
# over the grid without moving once the panel has closed (the drag enters
# the backdrop, the group closes, the drop lands on the grid's item there
# and makes a new group with it).
cells_before=$(count_matching "Cell frame " "$log")
read -r _ _ _ gx gy gw gh _ <<<"$(cell_frames "$log" | awk -v p="$first_page" '$2 == 0 && $1 == p' | tail -n 1)"
xdotool mousemove --sync $((X + gx + gw / 2)) $((Y + gy + gh / 2)) click 1
group_shown() { alive && grep -q "Opening group in overlay" "$log" && [ "$(grep -c "Cell frame " "$log")" -gt "$cells_before" ]; }
poll "$wait_seconds" group_shown || { screenshot drag_to_group-open; fail "the group did not open"; }
# Its last frame on a page other than the grid's (ids are new after the save).
in_panel=$(cell_frames "$log" | awk -v p="$first_page" -v t="$source_title" '
  $1 != p { title = $0; for (i = 0; i < 7; i++) sub(/^[^ ]+ /, "", title); if (title == t) last = $0 }
  END { print last }')
[ -n "$in_panel" ] || fail "\"$source_title\" is not drawn in the group's panel (see $log)"
read -r panel_page _ _ px py pw ph _ <<<"$in_panel"
screenshot drag_to_group-open
closed_before=$(logged_count "Group overlay closed")
from_x=$((X + px + pw / 2))
from_y=$((Y + py + ph / 2))
xdotool mousemove --sync "$from_x" "$from_y"
xdotool mousedown 1
xdotool mousemove --sync $((from_x + 8)) $((from_y + 8))
xdotool mousemove --sync $((from_x + 16)) $((from_y + 16))
# One jump onto the grid's second item ("$target_title" went into the group,
# so another application stands there now).
read -r _ _ _ nx ny nw nh _ <<<"$(cell_frames "$log" | awk -v p="$first_page" '$1 == p && $2 == 1' | tail -n 1)"
xdotool mousemove --sync $((X + nx + nw / 2)) $((Y + ny + nh / 2))
group_closed() { alive && [ "$(logged_count "Group overlay closed")" -gt "$closed_before" ]; }
poll "$wait_seconds" group_closed || { xdotool mouseup 1; fail "the drag did not close the group"; }
xdotool mouseup 1
out_of_group() {
  alive
  [ "$(db_query "
    SELECT a.parent_id != $panel_page FROM items a
      JOIN apps ap ON ap.item_id = a.rowid
     WHERE ap.title = '$(printf '%s' "$source_title" | sed "s/'/''/g")';" 2>/dev/null)" = "1" ]
}
if ! poll 10 out_of_group; then
  fail_with_items drag_to_group-out "\"$source_title\" stayed in its group after the drop on the grid"
fi
screenshot drag_to_group-out
note "OK: a group holds \"$source_title\" and \"$target_title\", and a drag out of its panel puts \"$source_title\" back on the grid; screenshots in $artifacts"
