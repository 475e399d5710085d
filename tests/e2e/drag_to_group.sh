#!/usr/bin/env bash
# Dragging one application icon onto another with the pointer makes a group,
# and the group is saved in the layout database.
#
#   drag_to_group.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/drag_to_group-{before,after}.png and the programs' output.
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
sleep 1 # let the page settle after the first layout passes

# The last logged frame of each of the first page's first two items.
cells=$(cell_frames "$log")
first_page=$(echo "$cells" | head -n 1 | cut -d' ' -f1)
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
group_holds_both() {
  alive
  local n
  n=$(sqlite3 "file:$db?mode=ro" "
    SELECT COUNT(DISTINCT a.rowid) FROM items g
      JOIN items p ON p.parent_id = g.rowid
      JOIN items a ON a.parent_id = p.rowid
      JOIN apps ap ON ap.item_id = a.rowid
     WHERE g.type = 2 AND ap.title IN ('$(printf '%s' "$source_title" | sed "s/'/''/g")', '$(printf '%s' "$target_title" | sed "s/'/''/g")');" 2>/dev/null) || return 1
  [ "$n" = "2" ]
}
if ! poll 10 group_holds_both; then
  screenshot drag_to_group-after
  sqlite3 "file:$db?mode=ro" "SELECT rowid, type, parent_id, ordering FROM items;" >"$artifacts/drag_to_group-items.txt" 2>&1 || true
  fail "no group holding \"$source_title\" and \"$target_title\" in $db (items in $artifacts/drag_to_group-items.txt)"
fi
screenshot drag_to_group-after
note "OK: a group holds \"$source_title\" and \"$target_title\"; screenshots in $artifacts"
