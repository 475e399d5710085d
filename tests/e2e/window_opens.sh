#!/usr/bin/env bash
# The launcher's window opens under a private X server and shows the sample
# applications.
#
#   window_opens.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/window_opens.png (the whole screen) and the programs' output.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" window_opens "$@"
require_commands Xvfb xdotool import convert compare
fresh_environment make-sample-apps.log --odd
start_xvfb Xvfb.log
echo "window_opens: Xvfb on $DISPLAY"
launcher_environment
start_launcher MosaroMac.log

poll "$wait_seconds" find_window || fail "no visible window named \"Mosaro\" within $wait_seconds s"
echo "window_opens: window $window is up"

# The list fills in the background: take shots until two in a row match.
shot="$artifacts/window_opens.png"
settled() {
  import -window root "$work/next.png" 2>/dev/null || return 1
  if [ -f "$shot" ] && compare -metric AE "$shot" "$work/next.png" null: 2>/dev/null; then
    return 0
  fi
  mv "$work/next.png" "$shot"
  return 1
}
rm -f "$shot"
poll 10 settled || echo "window_opens: the screen kept changing; keeping the last shot"
[ -s "$shot" ] || fail "no screenshot taken"

# Neither the screen nor the window alone is a single flat colour.
deviation() { convert "$1" -format '%[fx:standard_deviation]' info:; }
screen_dev=$(deviation "$shot")
import -window "$window" "$work/window.png" || fail "cannot capture window $window"
window_dev=$(deviation "$work/window.png")
echo "window_opens: standard deviation screen $screen_dev, window $window_dev"
awk -v s="$screen_dev" -v w="$window_dev" 'BEGIN { exit !(s > 0 && w > 0) }' ||
  fail "the screenshot is a single flat colour ($shot)"

alive
echo "window_opens: OK, screenshot in $shot"
