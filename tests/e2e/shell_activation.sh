#!/usr/bin/env bash
# The launcher as one instance under a private X server: the first start
# shows its window and fades it in; the hot key toggles it; a second start
# exits 0 and makes the first one show with the already-running alert above
# the grid, answered from the keyboard; focus given to another client hides
# it with "focus_lost" unless hiding is prevented; a changed hot key leaves
# the old one dead; "--hidden" builds the window but leaves it unshown.
# Also measures start-up and hot-key times.
#
#   shell_activation.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves the programs' output and <artifacts>/shell_timings.txt.
set -euo pipefail

POLL_INTERVAL=0.01
# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" shell_activation "$@"
require_commands Xvfb xdotool xprop xmessage xwininfo
now_ms() { echo $(($(date +%s%N) / 1000000)); }
fresh_environment shell-sample-apps.log
start_xvfb shell-Xvfb.log
# The shell's debug lines tell when hiding is prevented.
launcher_environment ui

stop_app() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
# The grid window is $window (find_window: the visible window named "Mosaro",
# not the alert). Mapped, and the opacity property at its full value or gone.
is_opaque() {
  is_visible || return 1
  local opacity
  opacity=$(xprop -id "$window" _NET_WM_WINDOW_OPACITY 2>/dev/null)
  [[ "$opacity" == *"not found"* || "$opacity" == *"= 4294967295" ]]
}
hotkey() { xdotool key "$@"; }

# ---------------------------------------------------------------- first start

t0=$(now_ms)
start_launcher shell-first.log
poll "$wait_seconds" find_window || fail "no window named \"Mosaro\" within $wait_seconds s"
poll "$wait_seconds" is_opaque || fail "the window never became fully opaque"
t_start=$(($(now_ms) - t0))
poll "$wait_seconds" logged "First grid shown" || fail "no fade-in completed"
logged "Global hotkey registered with keyCode: 19, modifiers: 768" || fail "default hot key not registered"
note "first start: window $window shown, opaque after $t_start ms"

# ---------------------------------------------------------------- hot key toggles

mapped_times=()
hotkey_times=()
for round in 1 2 3 4 5; do
  hotkey ctrl+shift+2
  poll "$wait_seconds" is_hidden || fail "the hot key did not hide the window (round $round)"
  [ "$(logged_count 'Hiding Mosaro, trigger: hotkey')" -ge "$round" ] || fail "hide without trigger hotkey"
  t=$(now_ms)
  hotkey ctrl+shift+2
  poll "$wait_seconds" is_visible || fail "the hot key did not map the window (round $round)"
  mapped_times+=($(($(now_ms) - t)))
  poll "$wait_seconds" is_opaque || fail "the hot key did not show the window (round $round)"
  hotkey_times+=($(($(now_ms) - t)))
done
logged "Global hotkey triggered - showing Mosaro" || fail "no hot-key show logged"
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
sorted=$(printf '%s\n' "${hotkey_times[@]}" | sort -n | tr '\n' ' ')
median_mapped=$(median "${mapped_times[@]}")
median_opaque=$(median "${hotkey_times[@]}")
note "hot key to opaque: $sorted ms (median $median_opaque; mapped after $median_mapped)"

# ---------------------------------------------------------------- second start

# A second start exits 0 and makes the first instance show the grid and,
# above it, the alert that it already runs. The alert has the keyboard and
# closes with the given key; the grid then has the keyboard again and stays
# (no window manager here: the launcher hands the focus back itself).
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
other_windows() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -vx "$window" || true; }
alert_up() { [ -n "$(other_windows)" ]; }
alert_gone() { ! alert_up; }
# Stacking from the X server itself: xwininfo lists the top window first.
stack_position() { xwininfo -root -children | awk '$1 ~ /^0x/ { print $1 }' | matching -nx "$(printf '0x%x' "$1")" | cut -d: -f1; }
above() {
  local upper lower
  upper=$(stack_position "$1")
  lower=$(stack_position "$2")
  [ -n "$upper" ] && [ -n "$lower" ] && [ "$upper" -lt "$lower" ]
}
second_start() {
  local key=$1 mark second alert
  mark=$(log_mark)
  set +e
  timeout 30 "$app" >"$artifacts/shell-second.log" 2>&1
  second=$?
  set -e
  [ "$second" -eq 0 ] || fail "the second start exited with $second, see $artifacts/shell-second.log"
  grep -qF "Exiting duplicate instance gracefully" "$artifacts/shell-second.log" || fail "the second start did not hand over"
  ! grep -qF "Global hotkey registered" "$artifacts/shell-second.log" || fail "the second start ran the start-up"
  poll "$wait_seconds" logged_since "$mark" "Received show window request from another instance" || fail "the first instance got no request"
  poll "$wait_seconds" is_opaque || fail "the first instance did not show itself"
  poll "$wait_seconds" alert_up || fail "no already-running alert"
  alert=$(other_windows | first_line)
  poll "$wait_seconds" focused "$alert" || fail "the alert does not have the keyboard"
  above "$alert" "$window" || fail "the alert is behind the grid"
  screenshot "shell-already-running-$key"
  xdotool key "$key"
  poll "$wait_seconds" alert_gone || fail "$key did not close the alert"
  poll "$wait_seconds" focused "$window" || fail "the grid did not get the keyboard back after the alert"
  stays 1.5 is_visible || fail "the grid went away after the alert"
  ! logged_since "$mark" "Hiding Mosaro" || fail "the grid hid during the hand-over (see $log)"
}

hotkey ctrl+shift+2
poll "$wait_seconds" is_hidden || fail "could not hide before the second start"
second_start Return
note "second start while hidden: exit 0, grid shown, alert above it answered with Return"
second_start Escape
note "second start while shown: alert answered with Escape, grid kept"

# ---------------------------------------------------------------- focus lost

xmessage -name other "another client" >/dev/null 2>&1 &
other_pid=$!
track_pid "$other_pid"
other_up() { xdotool search --onlyvisible --classname '^other$' >/dev/null 2>&1; }
poll "$wait_seconds" other_up || fail "xmessage did not come up"
other=$(xdotool search --onlyvisible --classname '^other$' | first_line)
xdotool windowfocus "$other"
poll "$wait_seconds" is_hidden || fail "focus on another client did not hide the grid"
poll "$wait_seconds" logged "Hiding Mosaro, trigger: focus_lost" || fail "the hide was not focus_lost"
note "focus lost: hidden"
stop_app

# ---------------------------------------------------------------- prevented hiding, changed hot key

# Onboarding done but no layout yet: the database-not-found screen, which
# prevents hiding. The hot key is now F5 alone.
[ -f "$(defaults_file)" ] || fail "no user defaults written at $(defaults_file)"
mark_onboarding_done '<key>Mosaro.HotkeyKeyCode</key>' '<integer>96</integer>' \
  '<key>Mosaro.HotkeyModifiers</key>' '<integer>0</integer>' \
  '<key>Mosaro.HotkeyString</key>' '<string>F5</string>'
rm -f "$HOME/Library/Application Support/com.quorvane.mosaro.app.dovozi/db"
start_launcher shell-prevented.log
poll "$wait_seconds" find_window || fail "no window after the restart"
poll "$wait_seconds" is_opaque || fail "not opaque after the restart"
poll "$wait_seconds" logged "Hiding prevention updated to: 1" || fail "hiding was not prevented on the database-not-found screen"
xdotool windowfocus "$other"
poll "$wait_seconds" logged "Focus lost while hiding is prevented" || fail "the focus loss was not seen"
stays 1.5 is_visible || fail "the grid hid although hiding was prevented"
note "focus lost while prevented: still shown"

logged "Global hotkey registered with keyCode: 96, modifiers: 0" || fail "F5 was not registered"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
# Old then new in one go: a live old grab would toggle first, so two lines.
hotkey ctrl+shift+2 F5
poll "$wait_seconds" is_hidden || fail "F5 did not hide the grid"
[ "$(logged_count 'Global hotkey triggered')" -eq 1 ] || fail "the old hot key is still alive"
hotkey F5
poll "$wait_seconds" is_opaque || fail "F5 did not show the grid"
note "changed hot key: old one dead, F5 toggles"
stop_app

# ---------------------------------------------------------------- --hidden

start_launcher shell-hidden.log --hidden
# The process's own windows named "Mosaro" (Qt's 1x1 leader window carries
# no process id).
own_windows() {
  local w
  for w in $(xdotool search "$@" --name '^Mosaro$' 2>/dev/null); do
    if xprop -id "$w" _NET_WM_PID 2>/dev/null | grep "= $app_pid\$" >/dev/null; then
      echo "$w"
    fi
  done
}
built() { alive; [ -n "$(own_windows)" ]; }
poll "$wait_seconds" built || fail "--hidden built no window"
poll "$wait_seconds" logged "Global hotkey registered" || fail "--hidden did not start up"
unshown() { alive; [ -z "$(own_windows --onlyvisible)" ]; }
stays 2 unshown || fail "--hidden showed the window"
window=$(own_windows | first_line)
[ "$(xprop -id "$window" _NET_WM_WINDOW_OPACITY)" = "_NET_WM_WINDOW_OPACITY(CARDINAL) = 0" ] ||
  fail "the hidden window is not transparent"
hotkey F5
poll "$wait_seconds" is_opaque || fail "the hot key did not show the hidden-started window"
note "--hidden: built unshown, hot key shows it"

in_app=$(matching -o 'First grid shown [0-9]* ms' "$artifacts/shell-first.log" | grep -o '[0-9]*' || echo "?")
{
  echo "start to first grid fully opaque, seen from outside: $t_start ms"
  echo "start to first grid fully opaque, process's own boot-clock count: $in_app ms"
  echo "hot key to window mapped: median $median_mapped ms"
  echo "hot key to window mapped and fully opaque (fade 300 ms): $sorted ms (median $median_opaque)"
} | tee "$artifacts/shell_timings.txt"
note "OK"
