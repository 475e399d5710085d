#!/usr/bin/env bash
# The page selectors with the pointer: Ctrl+Shift+A switches to the category
# bubbles and a click on a bubble shows its page; dragging the third page's
# dot before the first page's saves the new page order, which a restart
# keeps; the current bubble's menu, worked by keys, renames its page; a
# picture of the user's own fills the background.
#
#   page_selector.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/page_selector-{dots,bubbles-light,bubbles-numbers,bubble-menu,title-typed,bubbles-dark,picture}.png
# and the programs' output.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" page_selector "$@"
require_commands Xvfb xdotool import convert sqlite3 base64
fresh_environment page_selector-sample-apps.log --count 24
db="$HOME/Library/Application Support/com.quorvane.mosaro.app.dovozi/db"
# Small pages, so there are several; one category with a long name.
long_name="Productivity, Office and Everything Else"
names="<data>$(printf '{"2":"%s"}' "$long_name" | base64 -w0)</data>"
settings=('<key>MAX_ROWS</key>' '<integer>2</integer>' '<key>MAX_COLS</key>' '<integer>4</integer>'
  '<key>CustomCategoryNames</key>' "$names")
mark_onboarding_done "${settings[@]}"
start_xvfb page_selector-Xvfb.log
launcher_environment --frames ui dragdrop
start_launcher page_selector-MosaroMac.log
poll "$wait_seconds" find_window || fail "no visible window named \"Mosaro\" within $wait_seconds s"
click_button "$log" create_db_from_scratch "$window"
poll "$wait_seconds" has_cells || { screenshot page_selector-setup; fail "no grid cells after setting up (see $log)"; }

# The root's pages in their saved order, as ids; nothing while the file is
# busy (a save under way), so every caller polls.
root_pages() {
  db_query "
    SELECT p.rowid FROM items p JOIN items r ON p.parent_id = r.rowid
     WHERE r.uuid = 'ROOT_PAGE' AND p.type = 3 ORDER BY p.ordering;" 2>/dev/null | tr '\n' ' ' || true
}
before=""
three_pages() {
  alive
  before=$(root_pages)
  [ "$(wc -w <<<"$before")" -ge 3 ]
}
poll "$wait_seconds" three_pages || fail "fewer than three pages saved in $db: $(root_pages)"
read -r first second third _ <<<"$before"
note "pages in order: $before"

# "x y" of the centre of a dot or bubble as last logged, in screen coordinates.
selector_center() {
  local line frame X Y
  line=$(matching "Selector frame style=$1 index=$2 " "$log" | tail -n 1)
  frame=$(sed -n 's/.* page=\([0-9]*\) x=\([0-9-]*\) y=\([0-9-]*\) w=\([0-9]*\) h=\([0-9]*\).*/\1 \2 \3 \4 \5/p' <<<"$line")
  [ -n "$frame" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
  read -r _ sx sy sw sh <<<"$frame"
  echo "$((X + sx + sw / 2)) $((Y + sy + sh / 2))"
}
selector_page() { matching "Selector frame style=$1 index=$2 " "$log" | tail -n 1 | sed -n 's/.* page=\([0-9]*\) .*/\1/p'; }
dots_drawn() { alive; [ "$(selector_page circle 2)" = "$third" ]; }
poll "$wait_seconds" dots_drawn || fail "the third dot is not drawn for page $third (see $log)"
screen_settled page_selector-dots

# Page 3's dot before page 1's.
read -r from_x from_y <<<"$(selector_center circle 2)"
read -r to_x to_y <<<"$(selector_center circle 0)"
drag_pointer "$from_x" "$from_y" "$to_x" "$to_y"
expected="$third $first $second "
reordered() { alive; [ "$(root_pages | cut -d' ' -f1-3) " = "$expected" ]; }
poll 10 reordered || { screenshot page_selector-drag; fail "saved order $(root_pages), wanted $expected first"; }
note "the drag saved $(root_pages)"

# The bubbles: Ctrl+Shift+A cycles from the dots to them.
xdotool key --window "$window" ctrl+shift+a
bubbles_drawn() { alive; [ "$(selector_page category 0)" = "$third" ]; }
poll "$wait_seconds" bubbles_drawn || { screenshot page_selector-no-bubbles; fail "no category bubbles (see $log)"; }
screen_settled page_selector-bubbles-light
# Holding Ctrl (Command) shows the bubbles' numbers: above each of the first
# nine bubbles its badge is drawn on the background, which was plain there.
# shot_tones <shot> <x> <y> <w> <h>: "spread mean min max" of the grey levels
# of a part of a screenshot (0 to 1).
shot_tones() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace Gray \
    -format '%[fx:standard_deviation] %[fx:mean] %[fx:minima] %[fx:maxima]' info:
}
# "x y w h" in the screen of the bubble at an index, as last logged.
bubble_frame() {
  local frame X Y bx by bw bh
  frame=$(matching "Selector frame style=category index=$1 " "$log" | tail -n 1 |
    sed -n 's/.* x=\([0-9-]*\) y=\([0-9-]*\) w=\([0-9]*\) h=\([0-9]*\).*/\1 \2 \3 \4/p')
  [ -n "$frame" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
  read -r bx by bw bh <<<"$frame"
  echo "$((X + bx)) $((Y + by)) $bw $bh"
}
bubble_count() { matching "Selector frame style=category index=" "$log" | sed -n 's/.* index=\([0-9]*\) .*/\1/p' | sort -n | tail -n 1; }
first_bubbles=$(($(bubble_count) + 1))
[ "$first_bubbles" -le 9 ] || first_bubbles=9
[ "$first_bubbles" -ge 3 ] || fail "only $first_bubbles bubbles are drawn (see $log)"
# The spread of the grey levels where the badge of a bubble goes, centred
# over it, 28 to 12 points above its top.
badge_spread() {
  local x y w h spread
  read -r x y w h <<<"$(bubble_frame "$2")"
  read -r spread _ <<<"$(shot_tones "$1" $((x + w / 2 - 12)) $((y - 28)) 24 16)"
  echo "$spread"
}
# badges_in <shot> 1: each of the first bubbles has its badge in the shot; 0: none has.
badges_in() {
  local shot=$1 want=$2 i spread
  for ((i = 0; i < first_bubbles; i++)); do
    spread=$(badge_spread "$shot" "$i")
    if [ "$want" = 1 ]; then
      awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }' || return 1
    else
      awk -v s="$spread" 'BEGIN { exit !(s < 0.02) }' || return 1
    fi
  done
}
spreads() { for ((i = 0; i < first_bubbles; i++)); do printf '%s ' "$(badge_spread "$1" "$i")"; done; }
light_shot="$artifacts/page_selector-bubbles-light.png"
badges_in "$light_shot" 0 || fail "without Ctrl the places of the badges are not plain (spreads $(spreads "$light_shot"))"
numbers_shot="$artifacts/page_selector-bubbles-numbers.png"
numbers_shown() {
  alive
  screenshot page_selector-bubbles-numbers
  badges_in "$numbers_shot" 1
}
xdotool keydown --window "$window" ctrl
poll "$wait_seconds" numbers_shown || {
  xdotool keyup --window "$window" ctrl
  fail "holding Ctrl showed no number over each of the first $first_bubbles bubbles (spreads $(spreads "$numbers_shot"))"
}
note "holding Ctrl shows the numbers of the first $first_bubbles bubbles"
screen_settled page_selector-bubbles-numbers
xdotool keyup --window "$window" ctrl

# A click on the third bubble shows its page.
last_cell_page() { matching "Cell frame " "$log" | tail -n 1 | sed -n 's/.*page=\([0-9]*\) .*/\1/p'; }
read -r bx by <<<"$(selector_center category 2)"
pointer_to "$bx" "$by"
xdotool click 1
shows_second() { alive; [ "$(last_cell_page)" = "$second" ]; }
poll "$wait_seconds" shows_second || { screenshot page_selector-click; fail "the click on bubble 3 did not show page $second"; }
note "a click on the third bubble shows page $second"
note "a click on the third bubble shows page $second"

# A click on the current bubble opens its menu. The menu has the keys: Down
# and Return choose Rename there, and move nothing in the grid nor launch
# anything. The title is then typed at a user's pace, with pauses, from the
# real keyboard (the window system's own key events, not sent to a window).
mark=$(log_mark)
xdotool click 1
menu_shown() { logged_since "$mark" "Bubble menu shown"; }
poll "$wait_seconds" menu_shown || { screenshot page_selector-no-menu; fail "no menu on a click on the current bubble (see $log)"; }
sleep 0.3
screenshot page_selector-bubble-menu
xdotool key Down
sleep 0.2
xdotool key Return
menu_closed() { logged_since "$mark" "Bubble menu closed"; }
poll "$wait_seconds" menu_closed || fail "Down and Return did not choose from the bubble's menu (see $log)"
sleep 0.5
# No select-all first: the editor selected the old title when it took the keyboard.
xdotool type --delay 150 "Tool"
sleep 0.4
xdotool type --delay 150 "box"
sleep 0.3
screenshot page_selector-title-typed
typed=$(log_mark)
xdotool key Return
page_title() { db_query "SELECT title FROM groups WHERE item_id = $second;" 2>/dev/null || true; }
renamed() { alive; [ "$(page_title)" = "Toolbox" ]; }
poll "$wait_seconds" renamed || {
  screenshot page_selector-rename-failed
  fail "the title typed after Rename was not stored (it is \"$(page_title)\"; see $log)"
}
if logged_since "$mark" "Launching app:"; then
  fail "keys meant for the bubble's menu launched an application (see $log)"
fi
if sed -n "$((mark + 1)),${typed}p" "$log" | grep -F "Search field focused: 1" >/dev/null; then
  fail "the search field took the keyboard from the title editor (see $log)"
fi
note "Rename from the bubble's menu by keys stored the title typed with pauses"

# A restart keeps the order and the bubbles; dark this time.
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
export MOSARO_APPEARANCE=dark
start_launcher page_selector-MosaroMac-dark.log
unset MOSARO_APPEARANCE
poll "$wait_seconds" find_window || fail "no window after the restart"
poll "$wait_seconds" bubbles_drawn || { screenshot page_selector-restart; fail "after a restart the first bubble is not page $third (see $log)"; }
poll "$wait_seconds" reordered || fail "the restart changed the saved order to $(root_pages)"
screen_settled page_selector-bubbles-dark
# Dark: each bubble lies on a dark ground and its title is drawn light on it.
dark_shot="$artifacts/page_selector-bubbles-dark.png"
bubble_tones() {
  local x y w h
  read -r x y w h <<<"$(bubble_frame "$2")"
  shot_tones "$1" "$x" "$y" "$w" "$h"
}
dark_bubbles() {
  alive
  screenshot page_selector-bubbles-dark
  local i mean max
  for ((i = 0; i < first_bubbles; i++)); do
    read -r _ mean _ max <<<"$(bubble_tones "$dark_shot" "$i")"
    awk -v mean="$mean" -v max="$max" 'BEGIN { exit !(mean < 0.45 && max > mean + 0.35) }' || return 1
  done
}
poll "$wait_seconds" dark_bubbles || {
  for ((i = 0; i < first_bubbles; i++)); do note "bubble $i: spread, mean, darkest, lightest $(bubble_tones "$dark_shot" "$i")"; done
  fail "the bubbles are not light titles on a dark ground (see $dark_shot)"
}
note "the $first_bubbles first bubbles show light titles on a dark ground"

# A picture as the background: top half red, bottom half blue.
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
pictures="$HOME/Library/Application Support/BackgroundImages"
mkdir -p "$pictures"
convert -size 1600x500 xc:'#e03010' \( -size 1600x500 xc:'#1060e0' \) -append "$pictures/custom_background_1.png"
mark_onboarding_done "${settings[@]}" '<key>PageSelectorStyle</key>' '<string>category</string>' \
  '<key>BackgroundMode</key>' '<string>custom_image</string>' \
  '<key>CustomBackgroundImageName</key>' '<string>custom_background_1.png</string>' \
  '<key>BlurCustomBackground</key>' '<false/>'
start_launcher page_selector-MosaroMac-picture.log
poll "$wait_seconds" find_window || fail "no window with the picture"
poll "$wait_seconds" has_cells || fail "no grid with the picture (see $log)"
pixel() { convert "$artifacts/page_selector-picture.png" -crop "1x1+$1+$2" -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }
picture_shown() {
  screenshot page_selector-picture
  local r g b
  read -r r g b <<<"$(pixel 3 100)"
  [ "$r" -gt 180 ] && [ "$b" -lt 80 ] || return 1
  read -r r g b <<<"$(pixel 3 700)"
  [ "$b" -gt 180 ] && [ "$r" -lt 80 ]
}
poll "$wait_seconds" picture_shown || fail "the picture is not behind the grid (pixels $(pixel 3 100) / $(pixel 3 700))"
screen_settled page_selector-picture
note "OK: bubbles turn pages, a dragged dot's order is saved and kept, the picture shows; screenshots in $artifacts"
