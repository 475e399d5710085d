#!/usr/bin/env bash
# Uninstalling from the grid with the pointer: a right click on an
# application, Uninstall, and the confirmation move its bundle to the Trash
# (with its .trashinfo) and take it out of the grid and the layout database,
# with no removed_apps record (a copy installed again comes back); nothing
# else moves, and nothing moves after a Cancel. Then the other
# four popups, each from its real cause: a running application, a bundle
# that only an administrator may move (the authorisation is refused here),
# which ends in the failure list, and data in ~/Library/Containers that
# cannot move (Full Disk Access).
#
#   uninstall.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/uninstall-{confirmation,running,authorization,failure,
# full-disk-access}.png and the programs' output.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" uninstall "$@"
require_commands Xvfb xdotool import sqlite3 chattr
# An immutable folder would keep the work folder from going.
unfreeze_work() { chattr -R -i "$work" 2>/dev/null || true; }
e2e_before_cleanup=unfreeze_work

fresh_environment uninstall-sample-apps.log
export XDG_DATA_HOME="$HOME/.local/share"
trash="$XDG_DATA_HOME/Trash"
# No administrator here: every authorisation is refused.
export MOSARO_PKEXEC=false
mark_onboarding_done
start_xvfb uninstall-Xvfb.log
db="$HOME/Library/Application Support/com.quorvane.mosaro.app.dovozi/db"
launcher_environment --frames ui
start_launcher uninstall-MosaroMac.log
poll "$wait_seconds" find_window || fail "no visible window named \"Mosaro\" within $wait_seconds s"
click_button "$log" create_db_from_scratch "$window"
poll "$wait_seconds" has_cells || {
  screenshot uninstall-setup
  fail "no grid cells within $wait_seconds s after setting up (see $log)"
}
screen_settled uninstall-grid
eval "$(xdotool getwindowgeometry --shell "$window")"

# Applications of the first page whose bundles lie in the applications folder.
applications="$MOSARO_SYSTEM_ROOT/Applications"
cells=$(cell_frames "$log")
first_page=$(echo "$cells" | first_line | cut -d' ' -f1)
targets=()
while read -r title; do
  [ -d "$applications/$title.app" ] && targets+=("$title")
done < <(echo "$cells" | awk -v p="$first_page" '$1 == p { t = $0; for (i = 0; i < 7; i++) sub(/^[^ ]+ /, "", t); if (!seen[t]++) print t }')
[ ${#targets[@]} -ge 4 ] || fail "fewer than four applications of the first page lie in $applications"
sql_text() { printf '%s' "$1" | sed "s/'/''/g"; }
bundle_id() { db_query "SELECT bundleid FROM apps WHERE title = '$(sql_text "$1")';"; }

# Right-clicks the application's icon as last drawn, then clicks the menu's
# Uninstall entry where the menu logged it.
uninstall_from_menu() {
  local title=$1 frame mark entry
  frame=$(cell_frames "$log" | awk -v p="$first_page" -v t="$title" '
    $1 == p { s = $0; for (i = 0; i < 7; i++) sub(/^[^ ]+ /, "", s); if (s == t) last = $0 } END { print last }')
  [ -n "$frame" ] || fail "\"$title\" is not drawn on the first page (see $log)"
  read -r _ _ _ cx cy cw ch _ <<<"$frame"
  mark=$(log_mark)
  xdotool mousemove --sync $((X + cx + cw / 2)) $((Y + cy + ch / 2)) click 3
  menu_entry() { alive && tail -n +$((mark + 1)) "$log" | grep "Menu entry name=context_menu_uninstall " >/dev/null; }
  poll "$wait_seconds" menu_entry || { screenshot uninstall-menu; fail "no item menu with Uninstall for \"$title\""; }
  entry=$(tail -n +$((mark + 1)) "$log" | matching "Menu entry name=context_menu_uninstall " | tail -n 1)
  [[ $entry == *enabled=1* ]] || fail "Uninstall is disabled for \"$title\": $entry"
  read -r ex ey ew eh <<<"$(sed 's/.* x=\([0-9-]*\) y=\([0-9-]*\) w=\([0-9]*\) h=\([0-9]*\).*/\1 \2 \3 \4/' <<<"$entry")"
  xdotool mousemove --sync $((ex + ew / 2)) $((ey + eh / 2)) click 1
}
# Waits until the popup's main button is drawn after the mark.
popup_shown() {
  local mark=$1 button=$2
  drawn() { alive && tail -n +$((mark + 1)) "$log" | grep "Button frame name=$button " >/dev/null; }
  poll "$wait_seconds" drawn
}
applications_listing() { (cd "$applications" && find . | sort); }
trash_listing() { (cd "$trash" 2>/dev/null && find . | sort); }

# --- The confirmation, and the move itself.
app_a=${targets[0]}
id_a=$(bundle_id "$app_a")
note "uninstalling \"$app_a\" ($id_a)"
listing_before=$(applications_listing)
mark=$(log_mark)
uninstall_from_menu "$app_a"
popup_shown "$mark" uninstall_confirm_button || { screenshot uninstall-confirmation; fail "no confirmation popup"; }
screen_settled uninstall-confirmation
confirm_mark=$(log_mark)
click_button "$log" uninstall_confirm_button "$window"
in_trash() { [ -d "$trash/files/$app_a.app" ] && [ -f "$trash/info/$app_a.app.trashinfo" ]; }
poll "$wait_seconds" in_trash || fail "\"$app_a.app\" is not in $trash with its .trashinfo"
trash_path="Path=$(printf '%s' "$applications/$app_a.app" | sed 's/ /%20/g')"
grep -x -- "$trash_path" "$trash/info/$app_a.app.trashinfo" >/dev/null ||
  fail "the .trashinfo does not name $applications/$app_a.app: $(cat "$trash/info/$app_a.app.trashinfo")"
out_of_db() {
  alive
  [ "$(db_query "SELECT COUNT(*) FROM apps WHERE title = '$(sql_text "$app_a")';")" = 0 ] &&
    [ "$(db_query "SELECT COUNT(*) FROM removed_apps WHERE bundle_id = '$(sql_text "$id_a")';")" = 0 ]
}
poll "$wait_seconds" out_of_db || fail "the database still holds \"$app_a\" or removed_apps holds $id_a"
# The grid lays its cells out again without it.
off_grid() {
  alive
  local since
  since=$(tail -n +$((confirm_mark + 1)) "$log" | matching "Cell frame " | matching " page=$first_page ")
  [ -n "$since" ] && ! awk -v t=" title=$app_a" 'substr($0, length($0) - length(t) + 1) == t { found = 1 } END { exit !found }' <<<"$since"
}
poll "$wait_seconds" off_grid || { screenshot uninstall-after; fail "the grid still draws \"$app_a\""; }
expected_listing=$(matching -v -F "./$app_a.app" <<<"$listing_before")
[ "$(applications_listing)" = "$expected_listing" ] || fail "something else moved in $applications"
[ "$(cd "$trash/files" && ls -A)" = "$app_a.app" ] || fail "the Trash holds more than \"$app_a.app\": $(ls -A "$trash/files")"
note "\"$app_a\" is in the Trash, out of the grid and the database, not in removed_apps"

# --- Running: the popup, and Try again once it has quit.
app_b=${targets[1]}
cp /bin/sleep "$applications/$app_b.app/Contents/MacOS/uninstall-e2e-sleeper"
"$applications/$app_b.app/Contents/MacOS/uninstall-e2e-sleeper" 600 &
sleeper=$!
track_pid "$sleeper"
mark=$(log_mark)
uninstall_from_menu "$app_b"
popup_shown "$mark" uninstall_running_try_again || { screenshot uninstall-running; fail "no running-applications popup"; }
screen_settled uninstall-running
kill "$sleeper"
wait "$sleeper" 2>/dev/null || true
rm "$applications/$app_b.app/Contents/MacOS/uninstall-e2e-sleeper"
mark=$(log_mark)
click_button "$log" uninstall_running_try_again "$window"
popup_shown "$mark" uninstall_confirm_button || { screenshot uninstall-retry; fail "Try again did not lead to the confirmation"; }
click_button "$log" cancel "$window"
# Nothing moves after Cancel: watched for a while, not looked at once.
listing_now=$(applications_listing)
trash_now=$(trash_listing)
nothing_moved() { alive && [ "$(applications_listing)" = "$listing_now" ] && [ "$(trash_listing)" = "$trash_now" ]; }
stays 3 nothing_moved || fail "something moved after the uninstall of \"$app_b\" was cancelled"
[ -d "$applications/$app_b.app" ] || fail "\"$app_b\" moved although the uninstall was cancelled"

# --- Authorisation (another user's bundle), refused, then the failure list.
app_c=${targets[2]}
chown -R 65534:65534 "$applications/$app_c.app"
mark=$(log_mark)
uninstall_from_menu "$app_c"
popup_shown "$mark" uninstall_confirm_button || fail "no confirmation popup for \"$app_c\""
mark=$(log_mark)
click_button "$log" uninstall_confirm_button "$window"
popup_shown "$mark" uninstall_authorization_button || { screenshot uninstall-authorization; fail "no authorisation popup"; }
screen_settled uninstall-authorization
mark=$(log_mark)
click_button "$log" uninstall_authorization_button "$window"
popup_shown "$mark" got_it || { screenshot uninstall-failure; fail "no failure popup after the refused authorisation"; }
screen_settled uninstall-failure
listing_now=$(applications_listing)
trash_now=$(trash_listing)
click_button "$log" got_it "$window"
stays 3 nothing_moved || fail "something moved after the authorisation for \"$app_c\" was refused"
[ -d "$applications/$app_c.app" ] || fail "\"$app_c\" moved although the authorisation was refused"

# --- Full Disk Access: its container cannot move.
app_d=${targets[3]}
id_d=$(bundle_id "$app_d")
container="$HOME/Library/Containers/$id_d"
mkdir -p "$container/Data"
echo data >"$container/Data/file"
chattr +i "$container"
mark=$(log_mark)
uninstall_from_menu "$app_d"
popup_shown "$mark" uninstall_confirm_button || fail "no confirmation popup for \"$app_d\""
click_button "$log" uninstall_data_app_files "$window"
mark=$(log_mark)
click_button "$log" uninstall_confirm_button "$window"
popup_shown "$mark" uninstall_fda_button || { screenshot uninstall-full-disk-access; fail "no Full Disk Access popup"; }
screen_settled uninstall-full-disk-access
chattr -i "$container"
click_button "$log" cancel "$window"
[ -d "$trash/files/$app_d.app" ] || fail "\"$app_d.app\" is not in the Trash"
container_kept() { alive && [ -f "$container/Data/file" ]; }
stays 3 container_kept || fail "the blocked container moved after Cancel"
note "OK: screenshots of the five popups in $artifacts"
