#!/usr/bin/env bash
# The launcher's tray item under a private X server with a real system tray
# (trayer): the icon appears in the tray, a left click on it shows the grid
# and a second one hides it (trigger "status_bar"), and Quit in its menu,
# chosen by keys over the shown grid, ends the launcher with exit status 0.
#
#   tray_item.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/tray_item-icon.png (the tray),
# <artifacts>/tray_item-menu{,-over-grid}.png (the open menu, with the grid
# hidden and shown) and the programs' output.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" tray_item "$@"
require_commands Xvfb xdotool xwininfo import convert trayer
fresh_environment tray-sample-apps.log
start_xvfb tray-Xvfb.log

# The tray along the top left; the grid in window mode stays clear of it.
trayer --edge top --align left --widthtype pixel --width 160 --heighttype pixel --height 32 \
  --tint 0x303030 --transparent false --SetDockType true >"$artifacts/tray-trayer.log" 2>&1 &
track_pid $!
panel=""
tray_up() {
  panel=$(xdotool search --onlyvisible --name '^panel$' 2>/dev/null | first_line)
  [ -n "$panel" ]
}
poll "$wait_seconds" tray_up || fail "trayer showed no panel within $wait_seconds s"
note "tray panel $panel"

mark_onboarding_done '<key>WindowMode</key>' '<string>window</string>' \
  '<key>MenuBarIconStyle</key>' '<string>colored</string>'
launcher_environment --frames ui
start_launcher tray-launcher.log --hidden

# The icon: a window the tray embedded, larger than trayer's own 1 × 1 helpers.
icon_x="" icon_y=""
icon_embedded() {
  alive
  local line
  line=$(xwininfo -tree -id "$panel" 2>/dev/null | matching -E '^ +0x[0-9a-f]+ ' |
    awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, s, /[x+]/); if (s[1] > 4 && s[2] > 4) if (!found++) print $(i + 1) } }')
  [ -n "$line" ] || return 1
  read -r icon_x icon_y <<<"$(sed 's/^+\([0-9-]*\)+\([0-9-]*\)$/\1 \2/' <<<"$line")"
  [ -n "$icon_x" ]
}
poll "$wait_seconds" logged "Menu-bar item created" || fail "the launcher made no tray item (see $log)"
poll "$wait_seconds" icon_embedded || { screenshot tray_item-failed; fail "the tray shows no icon of the launcher"; }
# The icon's centre: embedded windows are square, the tray's height.
cx=$((icon_x + 12)) cy=$((icon_y + 12))
note "icon at $icon_x,$icon_y"
# The icon as the tray shows it: the coloured style's dots, where the tray
# itself is grey. Looked at until drawn (the tray embeds the window first).
icon_shot="$artifacts/tray_item-icon.png"
coloured_pixels() {
  convert "$icon_shot" -crop "24x24+$icon_x+$icon_y" +repage \
    -fx '(max(r, max(g, b)) - min(r, min(g, b))) > 0.3' -format '%[fx:int(mean * w * h + 0.5)]' info:
}
icon_drawn() {
  import -window root -crop 160x32+0+0 +repage "$icon_shot" 2>/dev/null || fail "no screenshot of the tray"
  [ "$(coloured_pixels)" -ge 40 ]
}
poll "$wait_seconds" icon_drawn || fail "the tray shows no coloured icon at $icon_x,$icon_y ($(coloured_pixels) coloured pixels, see $icon_shot)"
note "the icon shows $(coloured_pixels) coloured pixels"

no_window() { ! find_window; }
stays 2 no_window || fail "the window shows although the launcher started hidden"

# Left clicks toggle the grid.
click_icon() {
  pointer_to "$cx" "$cy"
  xdotool click "$1"
}
click_icon 1
poll "$wait_seconds" find_window || { screenshot tray_item-failed; fail "a left click on the icon did not show the grid"; }
note "grid window $window shown"
mark=$(log_mark)
click_icon 1
poll "$wait_seconds" is_hidden || fail "a second left click did not hide the grid"
poll "$wait_seconds" logged_since "$mark" "Hiding Mosaro, trigger: status_bar" || fail "the hide did not name the tray"

# A right click opens the menu and leaves the grid hidden.
mark=$(log_mark)
click_icon 3
menu_open() { logged_since "$mark" "Menu-bar menu opened"; }
poll "$wait_seconds" menu_open || { screenshot tray_item-failed; fail "a right click opened no menu"; }
screen_settled tray_item-menu
stays 2 is_hidden || fail "the right click showed the grid"
xdotool key --clearmodifiers Escape
poll "$wait_seconds" logged_since "$mark" "Menu-bar menu closed" || fail "Escape did not close the menu (see $log)"

# With the grid shown the menu still has the keys: Up and Return choose its
# last item, Quit (the grid would otherwise swallow them).
click_icon 1
poll "$wait_seconds" find_window || { screenshot tray_item-failed; fail "a left click on the icon did not show the grid"; }
click_button "$log" create_db_from_scratch "$window"
poll "$wait_seconds" has_cells || { screenshot tray_item-failed; fail "no grid cells after setting up (see $log)"; }
mark=$(log_mark)
click_icon 3
poll "$wait_seconds" menu_open || { screenshot tray_item-failed; fail "a right click over the grid opened no menu"; }
screen_settled tray_item-menu-over-grid
xdotool key --clearmodifiers Up Return
exited() { ! kill -0 "$app_pid" 2>/dev/null; }
poll "$wait_seconds" exited || fail "Quit in the menu did not end the launcher"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the launcher ended with status $status after Quit"
note "OK, Quit ended the launcher with status 0"
