#!/usr/bin/env bash
# The interface in German, where texts run longest: the missing-applications
# popup with everything ticked, two toasts over the grid in edit mode (two
# removals) and the preferences' "others" tab; then, started again in
# English, the command menu after a switch to German at run time. On each
# screen every text the launcher draws (it logs what each needs beside the
# room it has) must be whole; each screen is kept as a screenshot to look at.
#
#   german_texts.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/german_texts-{missing-apps,toasts,others,switched-menu}.png
# and the programs' output.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" german_texts "$@"
require_commands Xvfb xdotool import sqlite3
strings="$(dirname "$app")/../Resources/de.lproj/Localizable.strings"
[ -f "$strings" ] || fail "no German strings at $strings"
fresh_environment german_texts-sample-apps.log --count 20 --no-icons
mark_onboarding_done '<key>MosaroLanguage</key>' '<string>de</string>' \
  '<key>AddNewAppsAutomatically</key>' '<false/>'
start_xvfb german_texts-Xvfb.log
launcher_environment --frames ui
export MOSARO_LOG_TEXT_FIT=1
db="$HOME/Library/Application Support/com.quorvane.mosaro.app.dovozi/db"
start_launcher german_texts-MosaroMac.log
# The German text of a key, as the launcher has it.
german() { sed -n "s/^\"$1\" = \"\(.*\)\";\$/\1/p" "$strings"; }
# Keys to the window once it has the keyboard.
keys() {
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null ||
    fail "could not give window $window the keyboard"
  xdotool key --window "$window" "$@"
}

# The texts drawn since a log mark and still shown, as last logged ("name=...
# needed=WxH room=WxH text=..."), in the order they were drawn.
texts_since() {
  tail -n +$(($1 + 1)) "$log" | sed -n 's/.*Text \(fit\|hidden\) id=\([^ ]*\) \{0,1\}\(.*\)$/\1 \2 \3/p' | awk '
    $1 == "hidden" { delete shown[$2]; next }
    { id = $2; sub(/^fit [^ ]* /, ""); shown[id] = $0; order[id] = NR }
    END { for (id in shown) print order[id] "\t" shown[id] }' | sort -n | cut -f2-
}
# Those of them that need more room than they have.
cut_texts() {
  awk '{
    match($0, / needed=[0-9]+x[0-9]+/); split(substr($0, RSTART + 8, RLENGTH - 8), need, "x")
    match($0, / room=-?[0-9]+x-?[0-9]+/); split(substr($0, RSTART + 6, RLENGTH - 6), room, "x")
    if (need[1] + 0 > room[1] + 0 || need[2] + 0 > room[2] + 0) print
  }'
}
# Every text drawn on the screen since the mark is whole, and the texts of the
# named widgets are among them: check_texts <mark> <screen> <name>...
check_texts() {
  local mark=$1 screen=$2 shown cut name
  shift 2
  shown=$(texts_since "$mark")
  [ -n "$shown" ] || fail "no texts of the $screen were logged (see $log)"
  for name in "$@"; do
    grep -qF "name=$name " <<<"$shown" || fail "the $screen drew no text of $name (see $log)"
  done
  cut=$(cut_texts <<<"$shown")
  [ -z "$cut" ] || fail "texts of the $screen are cut (needed beside room):"$'\n'"$cut"
  note "the $screen: $(wc -l <<<"$shown") texts, each whole"
}
# The text of a named widget was drawn since the mark as given. (No grep -q
# at the end of a pipe: under pipefail the writer it leaves early fails it.)
drawn_text() {
  alive
  tail -n +$(($1 + 1)) "$log" | matching -F "name=$2 " | grep -F "text=$3" >/dev/null
}

poll "$wait_seconds" find_window || fail "no visible window named \"Mosaro\" within $wait_seconds s"

click_button "$log" create_db_from_scratch "$window"
poll "$wait_seconds" has_cells || fail "no grid after setting up (see $log)"

# Ten more applications than the grid holds; they are not added by themselves.
"$tool" --root "$MOSARO_SYSTEM_ROOT" --home "$HOME" --count 30 --no-icons >>"$artifacts/german_texts-sample-apps.log" 2>&1 ||
  fail "make-sample-apps failed"

# 1. Edit mode; the toolbar's "+" opens the popup; everything ticked.
mark=$(log_mark)
keys ctrl+e
click_button "$log" add_missing_applications "$window"
found_missing() { alive && grep -q "Found [1-9][0-9]* missing apps" "$log"; }
poll "$wait_seconds" found_missing || fail "the popup found no missing applications (see $log)"
missing=$(matching -o "Found [0-9]* missing apps" "$log" | tail -n 1 | cut -d' ' -f2)
poll "$wait_seconds" button_settled missing_apps_add || fail "the popup's add button was never drawn"
click_button "$log" missing_apps_select_all "$window"
deselect=$(german deselect_all)
add_all=$(german add_selected_x | sed "s/%d/$missing/")
ticked() { drawn_text "$mark" missing_apps_select_all_text "$deselect"; }
poll "$wait_seconds" ticked || fail "select all did not turn into \"$deselect\" (see $log)"
all_counted() { drawn_text "$mark" "mosaro::ReactiveLocalizedText@missing_apps_add" "$add_all"; }
poll "$wait_seconds" all_counted || fail "the add button never read \"$add_all\" (see $log)"
poll "$wait_seconds" button_settled missing_apps_add || fail "the popup's add button kept moving (see $log)"
screen_settled german_texts-missing-apps
check_texts "$mark" "missing-applications popup" missing_apps_title missing_apps_select_all_text \
  "mosaro::ReactiveLocalizedText@missing_apps_add" "mosaro::ReactiveLocalizedText@missing_apps_cancel" \
  "mosaro::ReactiveLocalizedText@missing_apps_browse" app_icon_title
click_button "$log" missing_apps_cancel "$window"

# 2. Two removals, each with its toast, still in edit mode. Toasts stay 3 s;
#    the second removal follows the first at once, so both are up together.
#    The grid's cells are read from the frames it logs.
eval "$(xdotool getwindowgeometry --shell "$window")"
first_page=$(cell_frames "$log" | first_line | cut -d' ' -f1)
# "id x y w h title" of the cell at an index of the first page, as last drawn.
cell_at() { cell_frames "$log" | awk -v p="$first_page" -v i="$1" '$1 == p && $2 == i' | tail -n 1 | cut -d' ' -f3-; }
in_layout() { [ "$(db_query "SELECT COUNT(*) FROM items WHERE rowid = $1;" 2>/dev/null)" != 0 ]; }
# Removes the cell "id x y w h title" with a click and Ctrl+Backspace (no
# wait for the toolbar's button).
remove_cell() {
  local item_id x y w h title
  read -r item_id x y w h title <<<"$1"
  [ -n "${title:-}" ] || fail "no cell to remove on the first page (see $log)"
  xdotool mousemove --sync $((X + x + w / 2)) $((Y + y + h / 2)) click 1
  keys ctrl+BackSpace
  removed_ids+=("$item_id")
  removed_titles+=("$title")
}
shown_toasts() { tail -n +$((mark + 1)) "$log" | matching -o "Toast shown id=.*" | sort -u | wc -l; }
removed_toasts() { tail -n +$((mark + 1)) "$log" | matching -o "Toast removed id=.*" | sort -u | wc -l; }
two_at_rest() { alive && tail -n +$((mark + 1)) "$log" | grep "Toasts at rest count=2" >/dev/null; }
together_or_gone() { two_at_rest || [ "$(removed_toasts)" -gt 0 ]; }
all_gone() { alive && [ "$(shown_toasts)" -ge 2 ] && [ "$(removed_toasts)" = "$(shown_toasts)" ]; }
first_toast() { alive && [ "$(shown_toasts)" -ge 1 ]; }
# Between the first toast and the screenshot of both nothing but the second
# removal runs: the cells are read before, the checks after. On a slow
# machine the first toast may still go before the second comes or before the
# screenshot: then two more are removed, up to three times. Every attempt's
# removals must reach the database and be said by a toast; the texts are
# checked on the last attempt whose two toasts were up together at rest.
together=0
first_mark=$(log_mark)
all_titles=()
for attempt in 1 2 3; do
  removed_ids=()
  removed_titles=()
  # The third cell first: the first one does not move when it goes, so the
  # second removal follows as soon as the first one's toast is up (the
  # removal clears the selection just before it queues its toast; a click
  # before that would be cleared with it).
  third=$(cell_at 2)
  first=$(cell_at 0)
  mark=$(log_mark)
  started=$(now_ms)
  remove_cell "$third"
  POLL_INTERVAL=0.02 poll "$wait_seconds" first_toast || fail "no toast for removing \"${removed_titles[0]}\" (see $log)"
  remove_cell "$first"
  POLL_INTERVAL=0.02 poll "$wait_seconds" together_or_gone || {
    screenshot german_texts-failed
    fail "the two toasts were never up together at rest ($(shown_toasts) shown, see $log)"
  }
  if two_at_rest; then
    screenshot german_texts-toasts
    together=$attempt
    toasts_mark=$mark
    at_rest=$(matching -n "Toasts at rest count=2" "$log" | tail -n 1 | cut -d: -f1)
    note "both toasts at rest $(($(now_ms) - started)) ms after the first removal began (each stays 3 s)"
    [ "$(shown_toasts)" = 2 ] || fail "$(shown_toasts) toasts were shown for two removals (see $log)"
  fi
  all_titles+=("${removed_titles[@]}")
  for i in 0 1; do
    gone() { ! in_layout "${removed_ids[$i]}"; }
    poll "$wait_seconds" gone || fail "\"${removed_titles[$i]}\" (attempt $attempt) was not removed from $db"
  done
  [ "$together" = "$attempt" ] && ! logged_since "$at_rest" "Toast removed" && break
  [ "$attempt" -lt 3 ] || break
  note "a toast went before both were up together and in a screenshot; removing two more"
  poll "$wait_seconds" all_gone || fail "the toasts did not go by themselves (see $log)"
done
# Both were up together at rest (the log says so); on a machine too slow to
# take the picture within their three seconds the screenshot may show one.
[ "$together" != 0 ] || fail "in three tries the two toasts were never up together at rest (see $log)"
[ "$together" = "$attempt" ] || note "the toasts of attempt $together were up together, not those of attempt $attempt"
logged_since "$at_rest" "Toast removed" &&
  note "the screenshot came after a toast had begun to go; it may show one"
said=$(german item_removed_successfully)
for title in "${all_titles[@]}"; do
  drawn_text "$first_mark" toast_message "${said/\%@/$title}" ||
    fail "no toast said that \"$title\" was removed; they said: $(tail -n +$((first_mark + 1)) "$log" | matching -F "name=toast_message " | sed 's/.* text=//' | sort -u | paste -sd'|')"
done
# The texts drawn while both were up, until the first began to go (they may
# have gone since).
leaving=$(tail -n +$((at_rest + 1)) "$log" | matching -n "Toast removed" | first_line | cut -d: -f1 || true)
head -n $((at_rest + ${leaving:-$(($(log_mark) - at_rest + 1))} - 1)) "$log" >"$work/toasts-up.log"
log="$work/toasts-up.log" check_texts "$toasts_mark" "toasts" toast_message
# The preferences come up over the grid alone: the last attempt's toasts went too.
toasts_gone() {
  alive && [ "$(tail -n +$((mark + 1)) "$log" | matching -o "Toasts at rest count=[0-9]*" | tail -n 1)" = "Toasts at rest count=0" ]
}
poll "$wait_seconds" toasts_gone || fail "the toasts did not go by themselves (see $log)"

# 3. The preferences on their "others" tab, the last of the sidebar.
mark=$(log_mark)
keys ctrl+comma
poll "$wait_seconds" button_settled preferences_close || fail "the preferences did not open"
read -r cx cy _ _ <<<"$(button_frame preferences_close)"
# The panel lies 812 points left of the close button's right edge; its
# sidebar list starts some 50 points below the panel's top.
xdotool mousemove --sync $((X + cx + 30 - 812 + 60)) $((Y + cy + 12 + 60)) click 1
keys End
poll "$wait_seconds" button_settled reset_all_app_names || fail "the others tab did not open"
reset_names=$(german reset_all_app_names)
others_shown() { drawn_text "$mark" reset_all_app_names "$reset_names"; }
poll "$wait_seconds" others_shown || fail "the others tab never showed \"$reset_names\" (see $log)"
screen_settled german_texts-others
check_texts "$mark" "others tab" detail_title preferences_sidebar reset_all_app_names optimization_picker \
  add_new_apps_automatically use_localized_app_names open_at_login
note "the German popup, toasts and others tab show every text whole"

# 4. Started in English and switched to German at run time: the command menu,
#    first built and opened in English, shows every German row whole. Its
#    popover is a window of its own below the menu button: its rows' frames
#    are logged in the popover, which starts at the button's bottom left.
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
mark_onboarding_done '<key>MosaroLanguage</key>' '<string>en</string>' \
  '<key>AddNewAppsAutomatically</key>' '<false/>'
start_launcher german_texts-switch-MosaroMac.log
poll "$wait_seconds" find_window || fail "no window after starting again in English"
poll "$wait_seconds" has_cells || fail "no grid after starting again in English (see $log)"
eval "$(xdotool getwindowgeometry --shell "$window")"
# Clicks a row of the open command menu and waits for the click to land.
click_menu_row() {
  local row="menu_row_$1" mark bx by bh rx ry rw rh
  row_shown() { alive && grep -E "Button frame name=$row " "$log" >/dev/null; }
  poll "$wait_seconds" row_shown || fail "the command menu has no row $1 (see $log)"
  read -r bx by _ bh <<<"$(button_frame menu)"
  read -r rx ry rw rh <<<"$(button_frame "$row")"
  mark=$(log_mark)
  pointer_to $((X + bx + rx + rw / 2)) $((Y + by + bh + ry + rh / 2))
  xdotool click 1
  row_clicked() { logged_since "$mark" "Button clicked name=$row"; }
  poll "$wait_seconds" row_clicked || fail "the click on the command menu's row $1 did not land (see $log)"
}
open_menu() {
  click_button "$log" menu "$window"
  poll "$wait_seconds" button_settled menu_row_quit || fail "the command menu did not open (see $log)"
}
open_menu
click_menu_row language_selection
click_button "$log" language_row_de "$window"
click_button "$log" apply_language "$window"
german_stored() { alive && matching -A1 "<key>MosaroLanguage</key>" "$(defaults_file)" | grep "<string>de</string>" >/dev/null; }
poll "$wait_seconds" german_stored || fail "the language dialog did not switch to German"
poll "$wait_seconds" button_settled menu || fail "the menu button kept moving after the switch (see $log)"
mark=$(log_mark)
open_menu
rows_german() { drawn_text "$mark" "mosaro::ReactiveLocalizedText@menu_row_import_launchpad_db" "$(german import_launchpad_db)"; }
poll "$wait_seconds" rows_german || fail "the command menu did not show its German rows (see $log)"
screen_settled german_texts-switched-menu
check_texts "$mark" "command menu after the switch" \
  "mosaro::ReactiveLocalizedText@menu_row_import_launchpad_db" "mosaro::ReactiveLocalizedText@menu_row_load_grid_file" \
  "mosaro::ReactiveLocalizedText@menu_row_save_grid_file" "mosaro::ReactiveLocalizedText@menu_row_rebuild_from_scratch" \
  "mosaro::ReactiveLocalizedText@menu_row_quit"
note "OK: German texts whole when started in German and after a switch at run time; screenshots in $artifacts"
