#!/usr/bin/env bash
# While a change of the instruction panel waits for Keep or Revert, the
# person's edits of the grid wait too: an icon dragged onto another, a page
# dot dragged onto another and Ctrl+Delete on a selected icon are each
# refused with a message, and neither the grid on screen nor the layout
# file's rows change. As they never happened, nothing of the person's is
# lost when the change goes: Revert (Ctrl+Z), Ctrl+Q and a start after
# kill -9 each leave the rows recorded while the change waited. A bundle
# copied into the applications folder meanwhile stays out of the file and the
# grid until Keep (Ctrl+Return), and comes in after it.
#
#   ai_edits_wait.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/ai_edits_wait-*.png, the rows compared
# (ai_edits_wait-*.rows) and the programs' output.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" ai_edits_wait "$@"
require_commands Xvfb xdotool import compare sqlite3 python3
# Small pages, so there are several to drag a dot between.
fresh_environment ai_edits_wait-sample-apps.log --count 24
db="$HOME/Library/Application Support/com.quorvane.mosaro.app.dovozi/db"
applications="$MOSARO_SYSTEM_ROOT/Applications"

# A bundle the folders do not hold yet: make-sample-apps writes the same
# bundles again for a higher count, and one more.
"$tool" --root "$work/more/root" --home "$work/more/home" --count 40 >"$artifacts/ai_edits_wait-more-apps.log" 2>&1 ||
  fail "make-sample-apps failed, see $artifacts/ai_edits_wait-more-apps.log"
new_bundle=""
for bundle in "$work/more/root/Applications"/*.app; do
  name=$(basename "$bundle")
  if [ ! -e "$applications/$name" ] && [ ! -e "$MOSARO_SYSTEM_ROOT/System/Applications/$name" ] &&
    [ ! -e "$HOME/Applications/$name" ]; then
    new_bundle=$bundle
    break
  fi
done
[ -n "$new_bundle" ] || fail "make-sample-apps --count 40 wrote no bundle that --count 24 did not"
new_title=$(basename "$new_bundle" .app)

start_ai_service ai_edits_wait-service.log
mark_onboarding_done '<key>AIServiceBaseURL</key>' "<string>$ai_service_url</string>" \
  '<key>MAX_ROWS</key>' '<integer>2</integer>' '<key>MAX_COLS</key>' '<integer>4</integer>'
start_xvfb ai_edits_wait-Xvfb.log
launcher_environment --frames ui dragdrop general
start_launcher ai_edits_wait-MosaroMac.log
poll "$wait_seconds" find_window || fail "no visible window named \"Mosaro\" within $wait_seconds s"
click_button "$log" create_db_from_scratch "$window"
poll "$wait_seconds" has_cells || fail "no grid cells after setting up (see $log)"
screen_settled ai_edits_wait-grid

# ---------------------------------------------------------------- helpers

# The layout file's items, groups and apps rows and the root's page order,
# one line a row. A file being written is a busy moment: false then.
layout_rows() {
  db_query "
    SELECT 'items', rowid, uuid, flags, type, parent_id, ordering, added_at, open_count, last_opened_at
      FROM items ORDER BY rowid;
    SELECT 'groups', item_id, category_id, title FROM groups ORDER BY item_id;
    SELECT 'apps', item_id, title, bundleid, storeid, category_id, moddate, hex(bookmark), custom_path,
           title_is_custom FROM apps ORDER BY item_id;
    SELECT 'page order', group_concat(rowid, ' ') FROM (
      SELECT p.rowid FROM items p JOIN items r ON p.parent_id = r.rowid
       WHERE r.uuid = 'ROOT_PAGE' AND p.type = 3 ORDER BY p.ordering);" 2>/dev/null
}
# Records the rows as <artifacts>/ai_edits_wait-<name>.rows, twice alike (no
# write between the looks).
recorded=""
record_rows() {
  recorded="$artifacts/ai_edits_wait-$1.rows"
  steady() { layout_rows >"$recorded" && layout_rows >"$work/again.rows" && cmp -s "$recorded" "$work/again.rows"; }
  poll "$wait_seconds" steady || fail "could not read steady rows from $db"
  [ -s "$recorded" ] || fail "no rows in $db"
}
# The file holds the recorded rows. An opening of the file gives the page
# rows without a time one time of its own (a Revert, a start): that is no
# change of the layout, so it may stand there, the same for all of them.
rows_recorded() {
  layout_rows >"$work/now.rows" || return 1
  awk -F'|' -v OFS='|' '
    NR == FNR { want[FNR] = $0; next }
    $1 == "items" && $5 == 3 && $8 != "" {
      split(want[FNR], w, "|")
      if (w[1] == "items" && w[2] == $2 && w[8] == "") {
        if (stamp == "") stamp = $8
        if ($8 == stamp) $8 = ""
      }
    }
    { print }' "$recorded" "$work/now.rows" >"$work/now-unstamped.rows"
  cmp -s "$recorded" "$work/now-unstamped.rows"
}
rows_differ() { diff "$recorded" "$work/now-unstamped.rows" | first_lines 12; }
in_state() { logged_since "$1" "AI panel state: $2"; }
ended() { ! kill -0 "$app_pid" 2>/dev/null; }

# A change waiting: edit mode, its panel, an instruction from a chip's field.
make_change_wait() {
  local mark
  if ! button_center "$log" ai_toolbar_tooltip "$window" >/dev/null; then
    edit_mode
  fi
  mark=$(log_mark)
  click_button "$log" ai_toolbar_tooltip "$window"
  poll "$wait_seconds" logged_since "$mark" "AI panel shown" || fail "the instruction panel did not open (see $log)"
  click_button "$log" ai_example_chip_0 "$window"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
  poll "$wait_seconds" in_state "$mark" awaiting_confirmation || fail "no change waiting (see $log)"
  [ -e "$db.aisnapshot" ] || fail "no snapshot beside the layout file while the change waits"
}
# Edit mode by its button, unless the toolbar shows it on already.
edit_mode() {
  local mark
  mark=$(log_mark)
  click_button "$log" edit_mode_button "$window"
  poll "$wait_seconds" logged_since "$mark" "Button frame name=ai_toolbar_tooltip " ||
    fail "edit mode brought no instruction panel button (see $log)"
}

# The pointer rests where it changes nothing drawn: below the grid, beside
# the page dots.
park_pointer() {
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  pointer_to $((X + 20)) $((Y + HEIGHT - 20))
}
# The last logged frame of each cell of a page, "page index id x y w h
# title"; with a log mark, of the frames logged after it.
page_cells() {
  cell_frames <(tail -n +$((${2:-0} + 1)) "$log") |
    awk -v p="$1" '$1 == p { last[$2] = $0 } END { for (i in last) print last[i] }' | sort -n -k2
}
# "index title" of each cell of the first page drawn after the log mark.
first_page_titles() {
  page_cells "$(dots | first_line | cut -d' ' -f2)" "$1" | awk '{ t = $0; for (i = 0; i < 7; i++) sub(/^[^ ]+ /, "", t); print $2, t }'
}
# The first page shows the recorded titles, drawn after the log mark.
shows_titles() { alive && first_page_titles "$1" >"$work/titles-now" && cmp -s "$titles" "$work/titles-now"; }
titles_differ() { diff "$titles" "$work/titles-now" | first_lines 12; }
# The last logged dots, "index page" each: the order of the pages on screen.
dots() {
  matching "Selector frame style=circle index=" "$log" | sed -n 's/.* index=\([0-9]*\) page=\([0-9]*\) .*/\1 \2/p' |
    awk '{ last[$1] = $2 } END { for (i in last) print i, last[i] }' | sort -n
}
# "x y" of the centre of a dot as last logged, in screen coordinates.
dot_center() {
  local frame sx sy sw sh
  frame=$(matching "Selector frame style=circle index=$1 " "$log" | tail -n 1 |
    sed -n 's/.* x=\([0-9-]*\) y=\([0-9-]*\) w=\([0-9]*\) h=\([0-9]*\).*/\1 \2 \3 \4/p')
  [ -n "$frame" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
  read -r sx sy sw sh <<<"$frame"
  echo "$((X + sx + sw / 2)) $((Y + sy + sh / 2))"
}
# The screen point inside the icon of a cell line ("page index id x y w h
# title"), above its title.
icon_point() {
  local x y w h
  read -r _ _ _ x y w h _ <<<"$1"
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
  echo "$((X + x + w / 2)) $((Y + y + h / 3))"
}
# The page on show: the page of the cell laid out last.
shown_page() { cell_frames "$log" | tail -n 1 | cut -d' ' -f1; }

# What the screen looks like before an edit: the cells of the page on show
# ($page), the dots and a settled screenshot with the pointer parked.
page=""
before_edit() {
  park_pointer
  page=$(shown_page)
  page_cells "$page" >"$work/cells-before"
  dots >"$work/dots-before"
  screen_settled "ai_edits_wait-$1-before"
}
# The refused edit's toast has gone, the screen has settled and it is the
# screen from before the edit; the page's cells and the dots as before; the
# file's rows the recorded ones. <name> <what was refused> <log mark>
refused_and_unchanged() {
  local name=$1 what=$2 mark=$3 toast pixels
  refused() { logged_since "$mark" "[AI] $what was refused: an AI change waits for Keep or Revert"; }
  poll "$wait_seconds" refused || {
    screenshot "ai_edits_wait-$name-not-refused"
    if stays 3 rows_recorded; then
      fail "$name was not refused while the change waits (see $log)"
    fi
    fail "$name was not refused while the change waits and changed the rows of $db:"$'\n'"$(rows_differ)"
  }
  toast_shown() { logged_since "$mark" "Toast shown id="; }
  poll "$wait_seconds" toast_shown || fail "$name was refused without a message (see $log)"
  toast=$(tail -n +$((mark + 1)) "$log" | matching -o "Toast shown id=.*" | first_line)
  toast=${toast#Toast shown id=}
  # The tree is never touched: nothing is even asked to be written.
  ! logged_since "$mark" "[AI] Not written while an AI change waits" ||
    fail "$name changed the tree while the change waits; only its save was held back (see $log)"
  stays 2 rows_recorded || fail "$name changed the rows of $db while the change waits:"$'\n'"$(rows_differ)"
  screenshot "ai_edits_wait-$name-toast"
  toast_gone() { logged_since "$mark" "Toast removed id=$toast"; }
  poll 30 toast_gone || fail "the toast of $name did not go (see $log)"
  park_pointer
  screen_settled "ai_edits_wait-$name-after"
  page_cells "$page" >"$work/cells-after"
  cmp -s "$work/cells-before" "$work/cells-after" ||
    fail "$name moved cells of page $page:"$'\n'"$(diff "$work/cells-before" "$work/cells-after" | first_lines 12)"
  dots >"$work/dots-after"
  cmp -s "$work/dots-before" "$work/dots-after" ||
    fail "$name changed the page order on screen:"$'\n'"$(diff "$work/dots-before" "$work/dots-after" | first_lines 12)"
  pixels=$(compare -metric AE "$artifacts/ai_edits_wait-$name-before.png" "$artifacts/ai_edits_wait-$name-after.png" \
    null: 2>&1 || true)
  [ "${pixels%% *}" -le 100 ] 2>/dev/null ||
    fail "$name changed the screen ($pixels pixels differ, see ai_edits_wait-$name-{before,after}.png)"
  still_waits "$name"
  rows_recorded || fail "$name changed the rows of $db while the change waits:"$'\n'"$(rows_differ)"
  note "$name was refused with a message; the screen and the rows are as before"
}
# The change still waits: its panel did not go idle, its snapshot lies
# beside the file.
still_waits() {
  ! logged_since "$waiting_mark" "AI panel state: idle" || fail "$1 ended the waiting change (see $log)"
  [ -e "$db.aisnapshot" ] || fail "$1 took the snapshot away"
}

# An icon of the page on show dropped onto the next one (a group, were it
# not refused). In edit mode a press selects the icon: it is selected by a
# click first, as the screen before the edit then shows it.
drag_icon_onto_next() {
  local name=$1 from to mark from_x from_y to_x to_y
  from=$(page_cells "$(shown_page)" | awk '$8 != "Together"' | sed -n 1p)
  to=$(page_cells "$(shown_page)" | awk '$8 != "Together"' | sed -n 2p)
  if [ -z "$from" ] || [ -z "$to" ]; then
    fail "the page on show has fewer than two applications (see $log)"
  fi
  read -r from_x from_y <<<"$(icon_point "$from")"
  read -r to_x to_y <<<"$(icon_point "$to")"
  if [ "${2:-}" = --edit-mode ]; then
    pointer_to "$from_x" "$from_y"
    xdotool click 1
  fi
  before_edit "$name"
  note "$name: dropping \"$(cut -d' ' -f8- <<<"$from")\" onto \"$(cut -d' ' -f8- <<<"$to")\""
  mark=$(log_mark)
  drag_pointer "$from_x" "$from_y" "$to_x" "$to_y"
  refused_and_unchanged "$name" "A drop" "$mark"
}

# The third page's dot dropped onto the first's (the page would move first).
drag_dot_onto_first() {
  local name=$1 mark from_x from_y to_x to_y i steps=12
  before_edit "$name"
  read -r from_x from_y <<<"$(dot_center 2)" || fail "no third page dot drawn (see $log)"
  read -r to_x to_y <<<"$(dot_center 0)" || fail "no first page dot drawn (see $log)"
  note "$name: dropping the third page's dot onto the first's"
  mark=$(log_mark)
  pointer_to "$from_x" "$from_y"
  xdotool mousedown 1
  pointer_to $((from_x - 16)) "$from_y"
  # A drag of the page begins, or the refusal comes as it would begin.
  began() { logged_since "$mark" "Drag session started for page" || logged_since "$mark" "Moving a page was refused"; }
  poll "$wait_seconds" began || {
    xdotool mouseup 1
    fail "pressing and moving on the third dot neither began a drag nor was refused (see $log)"
  }
  for ((i = 1; i <= steps; i++)); do
    pointer_to $((from_x + (to_x - from_x) * i / steps)) $((from_y + (to_y - from_y) * i / steps))
  done
  xdotool mouseup 1
  # The press may have turned to another page; a click on the first dot
  # shows the first page again (the comparison with the screen before tells
  # when it does not).
  back_on_first() { alive && [ "$(shown_page)" = "$page" ]; }
  if ! back_on_first; then
    read -r to_x to_y <<<"$(dot_center 0)"
    pointer_to "$to_x" "$to_y"
    xdotool click 1
    poll "$wait_seconds" back_on_first || note "the first dot shows page $(shown_page), not page $page"
  fi
  refused_and_unchanged "$name" "Moving a page" "$mark"
}

# An icon selected, then Ctrl+Delete. Outside edit mode Ctrl+click selects
# it and turns edit mode on; in edit mode a click does.
delete_selected_icon() {
  local name=$1 cell x y mark
  cell=$(page_cells "$(shown_page)" | awk '$8 != "Together"' | sed -n 3p)
  [ -n "$cell" ] || fail "no third application drawn (see $log)"
  note "$name: selecting \"$(cut -d' ' -f8- <<<"$cell")\" and pressing Ctrl+Delete"
  read -r x y <<<"$(icon_point "$cell")"
  pointer_to "$x" "$y"
  if [ "${2:-}" = --edit-mode ]; then
    xdotool click 1
  else
    xdotool keydown ctrl click 1 keyup ctrl
  fi
  before_edit "$name"
  mark=$(log_mark)
  xdotool key --clearmodifiers ctrl+Delete
  refused_and_unchanged "$name" "Removing items" "$mark"
}

# ---------------------------------------------------------------- 1. a change waits

titles="$artifacts/ai_edits_wait-before.titles"
first_page_titles 0 >"$titles"
waiting_mark=$(log_mark)
make_change_wait "put the first two together"
record_rows waiting
screen_settled ai_edits_wait-waiting
note "a change waits; $(grep -c . "$recorded") rows recorded, pages in order: $(sed -n 's/^page order|//p' "$recorded")"

# ---------------------------------------------------------------- 2. edits are refused

# Escape passes the waiting panel by and leaves edit mode; the panel stays.
mark=$(log_mark)
xdotool key Escape
poll "$wait_seconds" logged_since "$mark" "Escape closed: edit mode" || fail "Escape did not leave edit mode (see $log)"
still_waits Escape
drag_icon_onto_next icon-drag
drag_dot_onto_first dot-drag
delete_selected_icon ctrl-delete

# ---------------------------------------------------------------- 3a. Revert

mark=$(log_mark)
xdotool key --clearmodifiers ctrl+z
reverted() { alive && in_state "$mark" idle && logged_since "$mark" "[AI] DB restored from snapshot"; }
poll "$wait_seconds" reverted || fail "Ctrl+Z did not revert the waiting change (see $log)"
[ ! -e "$db.aisnapshot" ] || fail "the snapshot was left behind after Revert"
poll "$wait_seconds" rows_recorded || fail "after Revert $db does not hold the rows recorded while the change waited:"$'\n'"$(rows_differ)"
stays 3 rows_recorded || fail "after Revert $db changed from the rows recorded while the change waited:"$'\n'"$(rows_differ)"
poll "$wait_seconds" shows_titles "$mark" || fail "after Revert the first page does not show what it did before the change:"$'\n'"$(titles_differ)"
screen_settled ai_edits_wait-reverted
note "Revert left the rows recorded while the change waited"

# ---------------------------------------------------------------- 3b. Ctrl+Q

waiting_mark=$(log_mark)
make_change_wait "put the first two together"
rows_recorded || fail "a change waiting changed the rows of $db:"$'\n'"$(rows_differ)"
drag_icon_onto_next icon-drag-2 --edit-mode
xdotool key --clearmodifiers ctrl+q
quit_status=0
poll "$wait_seconds" ended || fail "Ctrl+Q did not end the launcher (see $log)"
wait "$app_pid" 2>/dev/null || quit_status=$?
[ "$quit_status" = 0 ] || fail "the launcher ended with status $quit_status on Ctrl+Q (see $log)"
[ ! -e "$db.aisnapshot" ] || fail "the snapshot was left behind after Ctrl+Q"
rows_recorded || fail "after Ctrl+Q $db does not hold the rows recorded while the first change waited:"$'\n'"$(rows_differ)"
note "Ctrl+Q left the rows recorded while the first change waited"

# ---------------------------------------------------------------- 4. a bundle added while a change waits

start_launcher ai_edits_wait-MosaroMac-2.log
poll "$wait_seconds" find_window || fail "no window after the start that followed Ctrl+Q"
poll "$wait_seconds" has_cells || fail "no grid after the start that followed Ctrl+Q (see $log)"
poll "$wait_seconds" shows_titles 0 || fail "after Ctrl+Q the first page does not show what it did before the first change:"$'\n'"$(titles_differ)"
waiting_mark=$(log_mark)
make_change_wait "put the first two together"
# The first page on show, where the change made room for a new application.
[ "$(shown_page)" = "$(dots | first_line | cut -d' ' -f2)" ] || fail "the first page is not on show (see $log)"
dot_count=$(dots | wc -l)
park_pointer
screen_settled ai_edits_wait-bundle-before
new_app_rows() { db_query "SELECT COUNT(*) FROM apps WHERE title = $(sql_text "$new_title");" 2>/dev/null; }
new_app_drawn() { cell_frames "$log" | cut -d' ' -f8- | grep -Fx -- "$new_title" >/dev/null; }
[ "$(new_app_rows)" = 0 ] || fail "\"$new_title\" is in $db before its bundle was copied"
note "copying \"$new_title\" into $applications while the change waits"
cp -R "$new_bundle" "$work/$new_title.app"
mv "$work/$new_title.app" "$applications/"
# Past the folder watch's latency, the scan's debounce and a new
# application's grace period (AppScannerWorker: 2 s, 2 s, 15 s).
kept_out() {
  alive
  [ "$(new_app_rows)" = 0 ] || fail "\"$new_title\" reached $db while the change waits"
  ! new_app_drawn || fail "\"$new_title\" was drawn while the change waits (see $log)"
  [ "$(dots | wc -l)" = "$dot_count" ] || fail "a page came while the change waits (see $log)"
  still_waits "copying a bundle"
}
stays 30 kept_out
rows_recorded || fail "copying a bundle changed the rows of $db while the change waits:"$'\n'"$(rows_differ)"
screen_settled ai_edits_wait-bundle-waits
pixels=$(compare -metric AE "$artifacts/ai_edits_wait-bundle-before.png" "$artifacts/ai_edits_wait-bundle-waits.png" \
  null: 2>&1 || true)
[ "${pixels%% *}" -le 100 ] 2>/dev/null ||
  fail "the screen changed while the copied bundle waited ($pixels pixels differ, see ai_edits_wait-bundle-{before,waits}.png)"
note "\"$new_title\" stayed out of the file and the grid while the change waited"

mark=$(log_mark)
xdotool key --clearmodifiers ctrl+Return
kept() { alive && in_state "$mark" idle && [ ! -e "$db.aisnapshot" ]; }
poll "$wait_seconds" kept || fail "Ctrl+Return did not keep the waiting change (see $log)"
new_app_saved() { alive && [ "$(new_app_rows)" = 1 ]; }
poll 90 new_app_saved || fail "\"$new_title\" did not reach $db after Keep (see $log)"
new_page=$(db_query "SELECT i.parent_id FROM items i JOIN apps a ON a.item_id = i.rowid
  WHERE a.title = $(sql_text "$new_title");")
new_index=""
dot_of_new_page() { alive && new_index=$(dots | awk -v p="$new_page" '$2 == p { print $1 }') && [ -n "$new_index" ]; }
poll "$wait_seconds" dot_of_new_page || fail "no dot for page $new_page of \"$new_title\" (see $log)"
if [ "$(shown_page)" != "$new_page" ]; then
  read -r x y <<<"$(dot_center "$new_index")"
  pointer_to "$x" "$y"
  xdotool click 1
fi
poll "$wait_seconds" new_app_drawn || { screenshot ai_edits_wait-bundle-kept; fail "\"$new_title\" was not drawn after Keep (see $log)"; }
screen_settled ai_edits_wait-bundle-kept
titles="$artifacts/ai_edits_wait-kept.titles"
first_page_titles 0 >"$titles"
note "after Keep \"$new_title\" reached the file and the grid"

# ---------------------------------------------------------------- 3c. kill -9

waiting_mark=$(log_mark)
make_change_wait "put the first two together"
record_rows kept
delete_selected_icon ctrl-delete-2 --edit-mode
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
[ -e "$db.aisnapshot" ] || fail "no snapshot beside $db after kill -9"
start_launcher ai_edits_wait-MosaroMac-3.log
poll "$wait_seconds" logged "[AI] Restored the layout from the snapshot of an AI change left undecided" ||
  fail "the start after kill -9 did not take the snapshot back (see $log)"
poll "$wait_seconds" find_window || fail "no window after the start that followed kill -9"
poll "$wait_seconds" has_cells || fail "no grid after the start that followed kill -9 (see $log)"
[ ! -e "$db.aisnapshot" ] || fail "the snapshot was left behind after the start that followed kill -9"
poll "$wait_seconds" rows_recorded ||
  fail "after kill -9 and a start $db does not hold the rows recorded while the change waited:"$'\n'"$(rows_differ)"
stays 3 rows_recorded ||
  fail "after kill -9 and a start $db changed from the rows recorded while the change waited:"$'\n'"$(rows_differ)"
poll "$wait_seconds" shows_titles 0 || fail "after kill -9 and a start the first page does not show what it did after Keep:"$'\n'"$(titles_differ)"
screen_settled ai_edits_wait-restarted
note "OK: edits refused while a change waited, none lost by Revert, Ctrl+Q or kill -9; a bundle waited for Keep; screenshots in $artifacts"
