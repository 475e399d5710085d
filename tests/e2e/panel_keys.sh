#!/usr/bin/env bash
# Keys under what is open over the grid. Each panel, confirmation and popup
# is opened with the pointer the way a person does (the command menu's
# entries, a combo box in the preferences, an item's menu), then letters,
# arrows, Return and Escape are typed: the open layer answers them, nothing
# reaches the grid's search and nothing launches, and one Escape closes one
# layer. The first-use tip closes on the first Escape; the command menu
# answers Up, Down and Return like any menu.
#
#   panel_keys.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/panel_keys-*.png and the programs' output.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" panel_keys "$@"
require_commands Xvfb xdotool import sqlite3
fresh_environment panel_keys-sample-apps.log
export XDG_DATA_HOME="$HOME/.local/share"
mark_onboarding_done --tip-unseen
start_xvfb panel_keys-Xvfb.log
launcher_environment --frames ui general
db="$HOME/Library/Application Support/com.quorvane.mosaro.app.dovozi/db"
start_launcher panel_keys-MosaroMac.log

poll "$wait_seconds" find_window || fail "no visible window named \"Mosaro\" within $wait_seconds s"
click_button "$log" create_db_from_scratch "$window"
poll "$wait_seconds" has_cells || { screenshot panel_keys-01-setup; fail "no grid after \"create\" (see $log)"; }
note "the grid shows"

launches() { if [ -f "$MOSARO_LAUNCH_LOG" ]; then wc -l <"$MOSARO_LAUNCH_LOG"; else echo 0; fi; }
hides() { logged_count 'Hiding Mosaro'; }
# What reached the grid while the layer was open (log lines after the mark
# up to the end mark, taken before the key that closes the layer): a launch,
# a hide, or the search field taking the keyboard.
logged_between() { sed -n "$(($1 + 1)),$2p" "$log" | grep -F -- "$3" >/dev/null; }
nothing_reached_grid() {
  local mark=$1 end=$2 launched_before=$3 hidden_before=$4 what=$5
  [ "$(launches)" -eq "$launched_before" ] || fail "$what: a key launched $(tail -n 1 "$MOSARO_LAUNCH_LOG")"
  [ "$(hides)" -eq "$hidden_before" ] || fail "$what: a key hid the grid: $(matching 'Hiding Mosaro' "$log" | tail -n 1)"
  ! logged_between "$mark" "$end" "Search field focused: 1" || fail "$what: the search field took the keyboard"
  ! logged_between "$mark" "$end" "keyboard: search field" || fail "$what: a focus hand-back gave the search field the keys"
  is_visible || fail "$what: the window went away"
}
# A focus hand-back ran since the mark and gave the keys to the layer, and
# none is pending: a person's keys come after the layer has settled.
layer_has_keys() {
  logged_since "$1" "Search focus restore ran, keyboard: $2" && focus_settled
}
# Waits until the named button is drawn after the mark.
drawn_since() {
  local mark=$1 name=$2
  drawn() { alive && tail -n +$((mark + 1)) "$log" | grep "Button frame name=$name " >/dev/null; }
  poll "$wait_seconds" drawn
}
hidden_since() { tail -n +$(($1 + 1)) "$log" | grep -E "Button hidden name=$2\$" >/dev/null; }
# The log line at which the named button went away after the mark: keys
# are handled in order, so what those before it caused is logged above it.
hidden_line() {
  local at
  at=$(tail -n +$(($1 + 1)) "$log" | matching -nE "Button hidden name=$2\$" | first_line | cut -d: -f1)
  [ -n "$at" ] || fail "$2 did not go away after log line $1 (see $log)"
  echo $(($1 + at))
}
# Opens the command menu with a click on its button and waits for its rows.
open_command_menu() {
  local mark
  mark=$(log_mark)
  click_button "$log" menu "$window"
  drawn_since "$mark" menu_row_preferences || { screenshot panel_keys-menu; fail "the command menu did not open"; }
}
# Clicks a row of the open command menu. Its rows are drawn in the menu's own
# window, which opens right under the menu button.
click_menu_row() {
  local row=$1 X Y
  read -r mx my _ mh <<<"$(button_frame menu)"
  read -r rx ry rw rh <<<"$(button_frame "menu_row_$row")"
  [ -n "${rh:-}" ] || fail "the command menu has no row $row"
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
  pointer_to $((X + mx + rx + rw / 2)) $((Y + my + mh + ry + rh / 2))
  xdotool click 1
}
# Opens an entry of the command menu by the pointer, from the grid: waits
# until the named button of what it opens is drawn and that layer has the
# keys. Sets mark, launched_before and hidden_before for the checks after.
#   open_from_command_menu <row> <button> <layer as the launcher names it> <screenshot>
#     <fail text: not drawn> <fail text: no keys>
open_from_command_menu() {
  local row=$1 button=$2 layer=$3 shot=$4 not_drawn=$5 no_keys=$6
  focus_grid
  open_command_menu
  mark=$(log_mark)
  launched_before=$(launches)
  hidden_before=$(hides)
  click_menu_row "$row"
  drawn_since "$mark" "$button" || { screenshot "$shot"; fail "$not_drawn"; }
  poll "$wait_seconds" layer_has_keys "$mark" "$layer" || fail "$no_keys"
}
# Types letters, an arrow and (unless told "no-return") Return at the open
# layer, then Escape; waits until the layer took the Escape.
type_at_layer() {
  local escape_line=$1 return_too=${2:-}
  xdotool type --delay 60 cal
  xdotool key Down
  [ "$return_too" = no-return ] || xdotool key Return
  # Keys are handled in order: the Escape's line says those before it were.
  escape_mark=$(log_mark)
  xdotool key Escape
  poll "$wait_seconds" logged_since "$escape_mark" "$escape_line" || fail "Escape at the layer was not its own (see $log)"
  escape_mark=$(matching -nF -- "$escape_line" "$log" | tail -n 1 | cut -d: -f1)
  escape_mark=$((escape_mark - 1))
}

# 1. The first-use tip shows by itself; the first Escape closes it, not the
#    window.
poll "$wait_seconds" logged "Button frame name=got_it " || { screenshot panel_keys-02-tip; fail "the edit-mode tip did not show"; }
focus_grid
screen_settled panel_keys-02-tip
mark=$(log_mark)
hidden_before=$(hides)
xdotool key Escape
poll "$wait_seconds" logged_since "$mark" "Escape closed: " || fail "Escape under the tip was not handled"
closed=$(tail -n +$((mark + 1)) "$log" | matching -o "Escape closed: .*" | first_line)
[ "$closed" = "Escape closed: tip" ] || fail "the first Escape under the tip closed \"${closed#Escape closed: }\""
poll "$wait_seconds" hidden_since "$mark" got_it || fail "the tip stayed after Escape"
stays 1 is_visible || fail "Escape under the tip hid the window"
[ "$(hides)" -eq "$hidden_before" ] || fail "Escape under the tip hid the grid"
note "the tip closed on the first Escape, the window stayed"

# 2. The command menu answers Down, Up and Return: Down to Preferences, one
#    Up and one Down again, Return opens the preferences.
open_command_menu
key_row() { matching -o "Command menu row: .*" "$log" | tail -n 1 | sed 's/Command menu row: //'; }
for ((i = 0; i < 20; i++)); do
  mark=$(log_mark)
  xdotool key Down
  poll "$wait_seconds" logged_since "$mark" "Command menu row: " || fail "Down in the command menu moved to no row"
  [ "$(key_row)" != preferences ] || break
done
[ "$(key_row)" = preferences ] || fail "Down never reached Preferences in the command menu"
mark=$(log_mark)
xdotool key Up
poll "$wait_seconds" logged_since "$mark" "Command menu row: " || fail "Up in the command menu moved to no row"
[ "$(key_row)" != preferences ] || fail "Up stayed on Preferences"
xdotool key Down
poll "$wait_seconds" logged_since "$mark" "Command menu row: preferences" || fail "Down did not come back to Preferences"
screenshot panel_keys-03-menu-keys
mark=$(log_mark)
launched_before=$(launches)
hidden_before=$(hides)
xdotool key Return
drawn_since "$mark" window || { screenshot panel_keys-03-menu-return; fail "Return on Preferences did not open them"; }
poll "$wait_seconds" layer_has_keys "$mark" preferences || fail "the preferences did not get the keyboard (see $log)"
type_at_layer "Escape intercepted in PopupKeyView"
poll "$wait_seconds" hidden_since "$mark" window || fail "Escape did not close the preferences"
nothing_reached_grid "$mark" "$escape_mark" "$launched_before" "$hidden_before" "preferences from the menu's keys"
note "the command menu answered Down, Up and Return; keys stayed in the preferences"

# 3. Each panel from its entry in the command menu, by the pointer. Return
#    is the panel's own default button where it has one (the language
#    picker's Apply, the sort dialog's Sort), which closes it; the
#    preferences have none and close with Escape.
for entry in "language_selection apply_language return language picker" \
  "sort_dialog_menu_item sort_button return sort dialog" "preferences window escape preferences"; do
  read -r row panel_button closer layer <<<"$entry"
  open_from_command_menu "$row" "$panel_button" "$layer" "panel_keys-04-$row" \
    "the menu's $row opened nothing" "$row: the panel did not get the keyboard (see $log)"
  screen_settled "panel_keys-04-$row"
  if [ "$closer" = escape ]; then
    type_at_layer "Escape intercepted in PopupKeyView"
    end=$escape_mark
  else
    xdotool type --delay 60 cal
    xdotool key Down Return
  fi
  poll "$wait_seconds" hidden_since "$mark" "$panel_button" || fail "$closer did not close the panel of $row"
  [ "$closer" = escape ] || end=$(hidden_line "$mark" "$panel_button")
  nothing_reached_grid "$mark" "$end" "$launched_before" "$hidden_before" "$row"
  note "$row: the keys stayed with the panel, $closer closed it"
done

# 4. A combo box in the preferences: opened with a click, an entry chosen
#    with Down and Return; its closing leaves the keys in the preferences.
open_from_command_menu preferences menu_bar_icon_picker preferences panel_keys-05-preferences \
  "no menu bar icon picker in the preferences" "the preferences did not get the keyboard (see $log)"
read -r cx cy <<<"$(button_center "$log" menu_bar_icon_picker "$window")"
style_before=$(grep -A1 "<key>MenuBarIconStyle</key>" "$(defaults_file)" 2>/dev/null || true)
pointer_to "$cx" "$cy"
xdotool click 1
# Its list is a menu of its own, which has the keys until it closes.
xdotool key Down Return
style_changed() { [ "$(grep -A1 "<key>MenuBarIconStyle</key>" "$(defaults_file)" 2>/dev/null || true)" != "$style_before" ]; }
poll "$wait_seconds" style_changed || { screenshot panel_keys-05-combo; fail "Down and Return in the combo box's list chose nothing"; }
poll "$wait_seconds" focus_settled || fail "the keyboard did not settle after the combo box closed (see $log)"
screen_settled panel_keys-05-combo-chosen
type_at_layer "Escape intercepted in PopupKeyView"
poll "$wait_seconds" hidden_since "$mark" menu_bar_icon_picker || fail "Escape did not close the preferences"
nothing_reached_grid "$mark" "$escape_mark" "$launched_before" "$hidden_before" "preferences after the combo box"
note "a combo box's choice kept the keys in the preferences"

# 5. The rebuild confirmation from the command menu: letters and arrows stay
#    there, Return confirms it.
open_from_command_menu rebuild_from_scratch confirm_dialog_confirm "rebuild confirmation" panel_keys-06-rebuild \
  "no rebuild confirmation" "the rebuild confirmation did not get the keyboard (see $log)"
screen_settled panel_keys-06-rebuild
xdotool type --delay 60 cal
xdotool key Down Return
poll "$wait_seconds" logged_since "$mark" "Toast shown" || { screenshot panel_keys-06-return; fail "Return did not confirm the rebuild"; }
poll "$wait_seconds" hidden_since "$mark" confirm_dialog_confirm || fail "the confirmation stayed after Return"
return_mark=$(hidden_line "$mark" confirm_dialog_confirm)
nothing_reached_grid "$mark" "$return_mark" "$launched_before" "$hidden_before" "rebuild confirmation"
note "Return confirmed the rebuild; nothing reached the grid"

# 6. The uninstall confirmation from an item's menu: Return confirms it and
#    the bundle goes to the Trash; nothing launches.
screen_settled panel_keys-07-rebuilt
eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
applications="$MOSARO_SYSTEM_ROOT/Applications"
# The newest frame of an application on the page shown, whose bundle lies in
# the applications folder.
frames=$(cell_frames "$log")
page=$(tail -n 1 <<<"$frames" | cut -d' ' -f1)
target=""
while read -r p _ _ cx cy cw ch title; do
  if [ "$p" = "$page" ] && [ -d "$applications/$title.app" ]; then
    target="$title"
    break
  fi
done < <(tac <<<"$frames")
[ -n "$target" ] || fail "no drawn application of page $page lies in $applications"
focus_grid
mark=$(log_mark)
launched_before=$(launches)
hidden_before=$(hides)
xdotool mousemove --sync $((X + cx + cw / 2)) $((Y + cy + ch / 2)) click 3
menu_entry() { alive && tail -n +$((mark + 1)) "$log" | grep "Menu entry name=context_menu_uninstall " >/dev/null; }
poll "$wait_seconds" menu_entry || { screenshot panel_keys-08-menu; fail "no item menu with Uninstall for \"$target\""; }
entry=$(tail -n +$((mark + 1)) "$log" | matching "Menu entry name=context_menu_uninstall " | tail -n 1)
read -r ex ey ew eh <<<"$(sed 's/.* x=\([0-9-]*\) y=\([0-9-]*\) w=\([0-9]*\) h=\([0-9]*\).*/\1 \2 \3 \4/' <<<"$entry")"
xdotool mousemove --sync $((ex + ew / 2)) $((ey + eh / 2)) click 1
drawn_since "$mark" uninstall_confirm_button || { screenshot panel_keys-08-uninstall; fail "no uninstall confirmation for \"$target\""; }
poll "$wait_seconds" layer_has_keys "$mark" "uninstall popup" || fail "the uninstall confirmation did not get the keyboard (see $log)"
screen_settled panel_keys-08-uninstall
xdotool type --delay 60 cal
xdotool key Down Return
in_trash() { [ -d "$XDG_DATA_HOME/Trash/files/$target.app" ]; }
poll "$wait_seconds" in_trash || { screenshot panel_keys-08-return; fail "Return did not confirm the uninstall of \"$target\""; }
poll "$wait_seconds" hidden_since "$mark" uninstall_confirm_button || fail "the confirmation stayed after Return"
return_mark=$(hidden_line "$mark" uninstall_confirm_button)
nothing_reached_grid "$mark" "$return_mark" "$launched_before" "$hidden_before" "uninstall confirmation"
note "Return confirmed the uninstall of \"$target\"; nothing reached the grid"

# 7. With nothing open, Escape hides the window.
escape_hides_grid
note "OK: the tip, the command menu, three panels, a combo box and two confirmations kept their keys; screenshots in $artifacts"
