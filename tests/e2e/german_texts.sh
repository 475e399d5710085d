#!/usr/bin/env bash
# The interface in German, where texts run longest: the missing-applications
# popup with everything ticked, two toasts over the grid in edit mode (two
# removals) and the preferences' "others" tab, each kept as a
# screenshot to look at (nothing may be cut).
#
#   german_texts.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/german_texts-{missing-apps,toasts,others}.png and the
# programs' output.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" german_texts "$@"
require_commands Xvfb xdotool import sqlite3
fresh_environment german_texts-sample-apps.log --count 20 --no-icons
mark_onboarding_done '<key>MosaroLanguage</key>' '<string>de</string>' \
  '<key>AddNewAppsAutomatically</key>' '<false/>'
start_xvfb german_texts-Xvfb.log
launcher_environment --frames ui
db="$HOME/Library/Application Support/com.quorvane.mosaro.app.dovozi/db"
start_launcher german_texts-MosaroMac.log
keys() {
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key --window "$window" "$@"
}
poll "$wait_seconds" find_window || fail "no visible window named \"Mosaro\" within $wait_seconds s"

click_button "$log" create_db_from_scratch "$window"
poll "$wait_seconds" has_cells || fail "no grid after setting up (see $log)"

# Ten more applications than the grid holds; they are not added by themselves.
"$tool" --root "$MOSARO_SYSTEM_ROOT" --home "$HOME" --count 30 --no-icons >>"$artifacts/german_texts-sample-apps.log" 2>&1 ||
  fail "make-sample-apps failed"

button_count() { grep -c "Button frame name=$1 " "$log" || true; }

# 1. Edit mode; the toolbar's "+" opens the popup; everything ticked.
keys ctrl+e
click_button "$log" add_missing_applications "$window"
found_missing() { alive && grep -q "Found [1-9][0-9]* missing apps" "$log"; }
poll "$wait_seconds" found_missing || fail "the popup found no missing applications (see $log)"
poll "$wait_seconds" button_settled missing_apps_add || fail "the popup's add button was never drawn"
faces=$(button_count missing_apps_select_all)
click_button "$log" missing_apps_select_all "$window"
face_changed() { [ "$(button_count missing_apps_select_all)" -gt "$faces" ]; }
poll "$wait_seconds" face_changed || fail "select all did not change its face"
poll "$wait_seconds" button_settled missing_apps_add || true
screenshot german_texts-missing-apps
click_button "$log" missing_apps_cancel "$window"

# 2. Two removals, each with its toast, still in edit mode.
eval "$(xdotool getwindowgeometry --shell "$window")"
remove_item() {
  local cells first_page item_id x y w h title
  cells=$(cell_frames "$log")
  first_page=$(echo "$cells" | head -n 1 | cut -d' ' -f1)
  read -r _ _ item_id x y w h title <<<"$(echo "$cells" | awk -v p="$first_page" -v i="$1" '$1 == p && $2 == i' | tail -n 1)"
  xdotool mousemove --sync $((X + x + w / 2)) $((Y + y + h / 2)) click 1
  click_button "$log" remove_selected_items "$window"
  gone() { [ "$(sqlite3 "file:$db?mode=ro" "SELECT COUNT(*) FROM items WHERE rowid = $item_id;" 2>/dev/null)" = "0" ]; }
  poll "$wait_seconds" gone || { screenshot german_texts-failed; fail "\"$title\" was not removed"; }
}
remove_item 0
remove_item 2
two_toasts() { [ "$(button_count toast_close)" -ge 2 ]; }
poll "$wait_seconds" two_toasts || fail "no toasts were drawn"
poll "$wait_seconds" button_settled toast_close || true
screenshot german_texts-toasts

# 3. The preferences on their "others" tab, the last of the sidebar.
keys ctrl+comma
poll "$wait_seconds" button_settled preferences_close || fail "the preferences did not open"
read -r cx cy _ _ <<<"$(button_frame preferences_close)"
# The panel lies 812 points left of the close button's right edge; its
# sidebar list starts some 50 points below the panel's top.
xdotool mousemove --sync $((X + cx + 30 - 812 + 60)) $((Y + cy + 12 + 60)) click 1
keys End
poll "$wait_seconds" button_settled reset_all_app_names || fail "the others tab did not open"
screenshot german_texts-others
note "OK: screenshots of the German popup, toasts and others tab in $artifacts"
