# Shared by the end-to-end scripts; sourced as
#   source common.sh <script name> <MosaroMac> <make-sample-apps> <artifacts dir>
# Gives: $app $tool $artifacts $work $wait_seconds, fail, note, poll,
# require_commands, track_pid (killed on exit), fresh_environment (a new HOME
# and system root with sample applications), start_xvfb (a private X
# server; sets DISPLAY), launcher_environment, start_launcher (sets $app_pid
# and $log), alive, logged, find_window (sets $window), is_visible,
# is_hidden, has_cells and write_defaults / mark_onboarding_done.

e2e_name=$1
shift
if [ $# -ne 3 ]; then
  echo "usage: $e2e_name.sh <MosaroMac> <make-sample-apps> <artifacts dir>" >&2
  exit 2
fi
app=$1
tool=$2
artifacts=$3
wait_seconds=20

fail() {
  echo "$e2e_name: FAIL: $*" >&2
  exit 1
}
note() { echo "$e2e_name: $*"; }

require_commands() {
  local cmd
  for cmd in "$@"; do
    command -v "$cmd" >/dev/null || fail "$cmd is not installed (scripts/install-deps)"
  done
}

[ -x "$app" ] || fail "no launcher at $app"
[ -x "$tool" ] || fail "no make-sample-apps at $tool"
mkdir -p "$artifacts"
artifacts=$(cd "$artifacts" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/mosaro-$e2e_name.XXXXXX")

# Started processes, stopped newest first on exit.
e2e_pids=()
track_pid() { e2e_pids+=("$1"); }
e2e_cleanup() {
  local i pid
  for ((i = ${#e2e_pids[@]} - 1; i >= 0; i--)); do
    pid=${e2e_pids[$i]}
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap e2e_cleanup EXIT

# Runs a command until it succeeds; false after the given seconds.
poll() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep "${POLL_INTERVAL:-0.2}"
  done
}

# A fresh home and system root filled with sample applications; extra
# arguments go to make-sample-apps.
fresh_environment() {
  local log="$artifacts/$1"
  shift
  export HOME="$work/home"
  export MOSARO_SYSTEM_ROOT="$work/root"
  export MOSARO_LAUNCH_LOG="$work/launches.log"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$HOME" "$MOSARO_SYSTEM_ROOT" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  "$tool" --root "$MOSARO_SYSTEM_ROOT" --home "$HOME" "$@" >"$log" 2>&1 || fail "make-sample-apps failed, see $log"
}

# Xvfb picks a free display and writes its number once it accepts clients.
start_xvfb() {
  local log="$artifacts/$1"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$log" 2>&1 &
  xvfb_pid=$!
  track_pid "$xvfb_pid"
  display_ready() {
    [ -s "$work/display" ] || {
      kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb exited, see $log"
      return 1
    }
  }
  poll 10 display_ready || fail "Xvfb gave no display number within 10 s"
  DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
  export DISPLAY
  note "Xvfb on $DISPLAY"
}

# The launcher's environment under the private X server: Qt on xcb, debug
# lines of the given logging categories ("ui", "dragdrop"...) and, with
# --frames first, the frames of the grid cells and named buttons.
launcher_environment() {
  export QT_QPA_PLATFORM=xcb
  if [ "${1:-}" = --frames ]; then
    shift
    export MOSARO_LOG_CELL_FRAMES=1
    export MOSARO_LOG_BUTTON_FRAMES=1
  fi
  local rules=() category
  for category in "$@"; do
    rules+=("Mosaro.$category.debug=true")
  done
  if [ ${#rules[@]} -gt 0 ]; then
    QT_LOGGING_RULES=$(IFS=';' && echo "${rules[*]}")
    export QT_LOGGING_RULES
  fi
}

# Starts the launcher in the background, its output in the artifacts:
# start_launcher <log name> [arguments...]. Sets $app_pid and $log.
app_pid=""
log=""
start_launcher() {
  log="$artifacts/$1"
  shift
  "$app" "$@" >"$log" 2>&1 &
  app_pid=$!
  track_pid "$app_pid"
}

alive() { kill -0 "$app_pid" 2>/dev/null || fail "MosaroMac exited, see $log"; }
# The launcher logged the text (and still runs); how often it did.
logged() { alive; grep -qF -- "$1" "$log"; }
logged_count() { grep -cF -- "$1" "$log" || true; }
# With MOSARO_LOG_CELL_FRAMES=1: the grid has drawn cells.
has_cells() { alive; grep -q "Cell frame " "$log"; }

# The first visible window named "Mosaro" into $window; false while there is
# none.
window=""
find_window() {
  alive
  window=$(xdotool search --onlyvisible --name '^Mosaro$' 2>/dev/null | head -n 1)
  [ -n "$window" ]
}
is_visible() { xdotool search --onlyvisible --name '^Mosaro$' 2>/dev/null | grep -qx "$window"; }
is_hidden() {
  alive
  ! is_visible
}

# The user defaults file of the launcher in $HOME.
defaults_file() { echo "$HOME/Library/Preferences/com.quorvane.mosaro.app.dovozi.plist"; }

# Writes the user defaults file holding the given plist entries (one line
# each, "<key>...</key>" then its value).
write_defaults() {
  mkdir -p "$(dirname "$(defaults_file)")"
  {
    cat <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
PLIST
    [ $# -eq 0 ] || printf '\t%s\n' "$@"
    printf '</dict>\n</plist>\n'
  } >"$(defaults_file)"
}

# Onboarding done, and the extra entries given: without a layout the
# launcher starts on the database set-up screen (or on the grid when one
# exists).
mark_onboarding_done() {
  write_defaults '<key>OnboardingCompleted</key>' '<true/>' '<key>hasLaunchedBefore</key>' '<true/>' "$@"
}

# With MOSARO_LOG_BUTTON_FRAMES=1 the launcher logs where each named button
# lies in its window; prints "x y" of the centre of the last frame logged for
# the button in the log, in screen coordinates of the window.
button_center() {
  local log=$1 name=$2 window=$3 frame X Y
  frame=$(grep "Button frame name=$name " "$log" | tail -n 1 |
    sed -n 's/.* x=\([0-9-]*\) y=\([0-9-]*\) w=\([0-9]*\) h=\([0-9]*\).*/\1 \2 \3 \4/p')
  [ -n "$frame" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
  read -r bx by bw bh <<<"$frame"
  echo "$((X + bx + bw / 2)) $((Y + by + bh / 2))"
}

# Clicks the named button once its frame has been logged.
click_button() {
  local log=$1 name=$2 window=$3 center
  has_frame() { grep -q "Button frame name=$name " "$log"; }
  poll "$wait_seconds" has_frame || fail "button $name was never drawn (see $log)"
  sleep 0.3 # the last layout pass
  center=$(button_center "$log" "$name" "$window") || fail "no frame for $name"
  # shellcheck disable=SC2086
  xdotool mousemove --sync $center click 1
}

# With MOSARO_LOG_CELL_FRAMES=1: "page index id x y w h title" per logged cell
# frame, in log order.
cell_frames() {
  grep "Cell frame " "$1" | sed -n 's/.*page=\([0-9]*\) index=\([0-9]*\) id=\([0-9-]*\) x=\([0-9-]*\) y=\([0-9-]*\) w=\([0-9]*\) h=\([0-9]*\) title=\(.*\)$/\1 \2 \3 \4 \5 \6 \7 \8/p'
}

# Presses at one point, moves in steps past the drag distance, releases at the other.
drag_pointer() {
  local from_x=$1 from_y=$2 to_x=$3 to_y=$4 steps=12 i
  xdotool mousemove --sync "$from_x" "$from_y"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.2
  for i in $(seq 1 $steps); do
    xdotool mousemove --sync $((from_x + (to_x - from_x) * i / steps)) $((from_y + (to_y - from_y) * i / steps))
    sleep 0.08
  done
  sleep 0.4
  xdotool mouseup 1
}

# The screenshot of the whole screen, kept in the artifacts.
screenshot() { import -window root "$artifacts/$1.png" 2>/dev/null || true; }
