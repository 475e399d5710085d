#!/usr/bin/env bash
# The launcher's window opens under a private X server on a fresh HOME (with
# odd sample bundles beside the good ones) and shows what a first start
# shows: the onboarding's first step with its "next" button, not an error
# screen; the screen comes to rest and is not one flat colour.
#
#   window_opens.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/window_opens.png (the whole screen) and the programs' output.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" window_opens "$@"
require_commands Xvfb xdotool import convert
fresh_environment make-sample-apps.log --odd
start_xvfb Xvfb.log
launcher_environment --frames ui
start_launcher MosaroMac.log

poll "$wait_seconds" find_window || fail "no visible window named \"Mosaro\" within $wait_seconds s"
note "window $window is up"

# The first step of the onboarding, its "next" button inside the window.
next_drawn() { alive; button_center "$log" onboarding_next "$window" >/dev/null; }
poll "$wait_seconds" next_drawn || { screenshot window_opens-failed; fail "the onboarding's first step was not drawn (see $log)"; }
# The launcher logs the step the onboarding opens at, as every later one.
opened_at=$(grep -m 1 -o "Onboarding step [0-9]* of [0-9]*" "$log") || fail "the onboarding logged no step (see $log)"
[[ $opened_at == "Onboarding step 1 of "* ]] || fail "the onboarding opened at \"$opened_at\", not at its first step"
eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
read -r cx cy <<<"$(button_center "$log" onboarding_next "$window")"
[ "$cx" -ge "$X" ] && [ "$cx" -lt $((X + WIDTH)) ] && [ "$cy" -ge "$Y" ] && [ "$cy" -lt $((Y + HEIGHT)) ] ||
  fail "the \"next\" button at $cx,$cy lies outside the window"

# The list fills in the background: the screen must come to rest.
screen_settled window_opens
shot="$artifacts/window_opens.png"

# Neither the screen nor the window alone is a single flat colour.
deviation() { convert "$1" -format '%[fx:standard_deviation]' info:; }
screen_dev=$(deviation "$shot")
import -window "$window" "$work/window.png" || fail "cannot capture window $window"
window_dev=$(deviation "$work/window.png")
note "standard deviation screen $screen_dev, window $window_dev"
awk -v s="$screen_dev" -v w="$window_dev" 'BEGIN { exit !(s > 0 && w > 0) }' ||
  fail "the screenshot is a single flat colour ($shot)"

alive
note "OK, screenshot in $shot"
