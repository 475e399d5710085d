#!/usr/bin/env bash
# The preferences over the grid: switching the window mode to a window and
# back keeps the grid and the preferences on screen; the colour panel of the
# background colour opens from its swatch and goes away with the grid.
#
#   preferences.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/preferences-*.png and the programs' output.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" preferences "$@"
require_commands Xvfb xdotool import
fresh_environment preferences-sample-apps.log
# A solid background: its colour row holds the swatch.
mark_onboarding_done '<key>BackgroundMode</key>' '<string>solid_color</string>'
start_xvfb preferences-Xvfb.log
launcher_environment --frames ui
start_launcher preferences-MosaroMac.log

poll "$wait_seconds" find_window || fail "no visible window named \"Mosaro\" within $wait_seconds s"
click_button "$log" create_db_from_scratch "$window"
poll "$wait_seconds" has_cells || { screenshot preferences-01-setup; fail "no grid after \"create\" (see $log)"; }
note "the grid shows"

# 1. Ctrl+, opens the preferences on their appearance tab.
grid_keys ctrl+comma
has_radio() { alive; grep -q "Button frame name=window " "$log"; }
poll "$wait_seconds" has_radio || { screenshot preferences-01-open; fail "the preferences did not open (see $log)"; }
screenshot preferences-01-open
note "the preferences are open"

# 2. Window mode and back: the grid stays, nothing hides it.
hides() { logged_count 'Hiding Mosaro'; }
# A radio button takes clicks on its circle and its text only: its left end.
click_radio() {
  local frame X Y
  frame=$(matching "Button frame name=$1 " "$log" | tail -n 1 | sed -n 's/.* x=\([0-9-]*\) y=\([0-9-]*\) w=[0-9]* h=\([0-9]*\).*/\1 \2 \3/p')
  [ -n "$frame" ] || fail "the radio button $1 was never drawn"
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
  read -r bx by bh <<<"$frame"
  xdotool mousemove --sync $((X + bx + 8)) $((Y + by + bh / 2)) click 1
}
# The grid stays up: no window named "Mosaro" goes away within 2 s (the
# shell's focus check runs 0.05 s after a loss) and no hide is logged since
# $hidden_before was taken. find_window follows a window made anew.
no_grid_window() { ! find_window; }
stays_up() { ! poll 2 no_grid_window && [ "$(hides)" -eq "$hidden_before" ]; }
for mode in window full_screen; do
  hidden_before=$(hides)
  click_radio "$mode"
  switched() { matching -A1 "<key>WindowMode</key>" "$(defaults_file)" | grep "<string>$mode</string>" >/dev/null; }
  poll 5 switched || fail "choosing \"$mode\" stored no window mode"
  stays_up || { screenshot "preferences-02-$mode"; fail "switching to \"$mode\" hid the grid: $(matching 'Hiding Mosaro' "$log" | tail -n 1)"; }
  screenshot "preferences-02-$mode"
  note "switched to \"$mode\": the grid and the preferences stay"
done

# 3. The background colour's swatch opens the colour panel; hiding the grid
#    with the hot key closes it too.
click_button "$log" background_color_well "$window"
panel=""
panel_shown() { panel=$(xdotool search --onlyvisible --name '^Select Color$' 2>/dev/null | first_line); [ -n "$panel" ]; }
poll 5 panel_shown || { screenshot preferences-03-panel; fail "the swatch opened no colour panel"; }
screenshot preferences-03-panel-open
xdotool key ctrl+shift+2
poll 5 is_hidden || fail "the hot key did not hide the grid"
panel_gone() { ! xdotool search --onlyvisible --name '^Select Color$' >/dev/null 2>&1; }
poll 5 panel_gone || { screenshot preferences-04-panel-after-hide; fail "the colour panel stayed on screen after the grid hid"; }
screenshot preferences-04-panel-closed-after-hide
note "the colour panel went with the grid"

# 4. Shown again, the swatch opens the panel with the keyboard: Escape closes
#    the panel and leaves the grid up.
xdotool key ctrl+shift+2
poll 5 find_window || fail "the hot key did not show the grid again"
click_button "$log" background_color_well "$window"
poll 5 panel_shown || { screenshot preferences-05-panel; fail "the swatch opened no colour panel the second time"; }
hidden_before=$(hides)
xdotool key Escape
poll 5 panel_gone || { screenshot preferences-05-panel-escape; fail "Escape did not close the colour panel"; }
stays_up || { screenshot preferences-05-panel-escape; fail "closing the colour panel hid the grid: $(matching 'Hiding Mosaro' "$log" | tail -n 1)"; }
screenshot preferences-05-panel-closed-by-escape
note "OK: window mode switches keep the grid; the colour panel closes with the grid and with Escape; screenshots in $artifacts"
