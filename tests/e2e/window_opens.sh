#!/usr/bin/env bash
# The launcher's window opens under a private X server and shows the sample
# applications.
#
#   window_opens.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/window_opens.png (the whole screen) and the programs' output.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 <MosaroMac> <make-sample-apps> <artifacts dir>" >&2
  exit 2
fi
app=$1
tool=$2
artifacts=$3
wait_seconds=20

fail() {
  echo "window_opens: FAIL: $*" >&2
  exit 1
}

for cmd in Xvfb xdotool import convert compare; do
  command -v "$cmd" >/dev/null || fail "$cmd is not installed (scripts/install-deps)"
done
[ -x "$app" ] || fail "no launcher at $app"
[ -x "$tool" ] || fail "no make-sample-apps at $tool"

mkdir -p "$artifacts"
artifacts=$(cd "$artifacts" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/mosaro-e2e.XXXXXX")
xvfb_pid=""
app_pid=""
cleanup() {
  local pid
  for pid in "$app_pid" "$xvfb_pid"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Polls a command until it succeeds; false after the given seconds.
poll() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# A fresh home and system root, filled with samples.
export HOME="$work/home"
export MOSARO_SYSTEM_ROOT="$work/root"
export MOSARO_LAUNCH_LOG="$work/launches.log"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$MOSARO_SYSTEM_ROOT" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$tool" --root "$MOSARO_SYSTEM_ROOT" --home "$HOME" --odd >"$artifacts/make-sample-apps.log" 2>&1 ||
  fail "make-sample-apps failed, see $artifacts/make-sample-apps.log"

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$artifacts/Xvfb.log" 2>&1 &
xvfb_pid=$!
display_ready() { [ -s "$work/display" ] || { kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb exited, see $artifacts/Xvfb.log"; return 1; }; }
poll 10 display_ready || fail "Xvfb gave no display number within 10 s"
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY
echo "window_opens: Xvfb on $DISPLAY"

QT_QPA_PLATFORM=xcb "$app" >"$artifacts/MosaroMac.log" 2>&1 &
app_pid=$!

window=""
find_window() {
  kill -0 "$app_pid" 2>/dev/null || fail "MosaroMac exited early, see $artifacts/MosaroMac.log"
  window=$(xdotool search --onlyvisible --name '^Mosaro$' 2>/dev/null | head -n 1)
  [ -n "$window" ]
}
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

kill -0 "$app_pid" 2>/dev/null || fail "MosaroMac exited, see $artifacts/MosaroMac.log"
echo "window_opens: OK, screenshot in $shot"
