# Shared by the end-to-end scripts; sourced as
#   source common.sh <script name> <MosaroMac> <make-sample-apps> <artifacts dir>
# Sets $app $tool $artifacts $work $wait_seconds. Every wait below looks at
# the state itself, with a limit in real (wall-clock) seconds, fractions
# allowed; none sleeps a fixed time in place of a check.
#
# Running and failing
#   fail <message>              ends the script with a failure
#   note <message>              a progress line
#   require_commands <cmd>...   fails unless each is installed
#   track_pid <pid>             the process is stopped when the script ends
#   first_line / first_lines <n>   the start of a pipe, read to its end
#                               (pipes.sh: no head or grep -q ends a pipe)
# Waiting
#   now_ms                      wall-clock milliseconds
#   poll <seconds> <cmd>...     runs cmd until it succeeds; false after the limit
#   stays <seconds> <cmd>...    cmd holds at every look over the whole interval
#                               (a negative check: take it after a positive sync
#                               point, e.g. a line the launcher logs once it has
#                               handled the event)
# Environment and processes
#   fresh_environment <log> [make-sample-apps args]   new HOME and system root
#   start_xvfb <log>            a private X server; sets DISPLAY
#   launcher_environment [--frames] [category...]     Qt on xcb, debug lines
#   start_launcher <log> [args] starts MosaroMac; sets $app_pid and $log
#   alive                       fails when MosaroMac has exited
#   write_defaults <entry>...   a user defaults file of these entries alone
#   set_defaults <entry>...     sets them, keeps the file's other entries
#   mark_onboarding_done [--tip-unseen] [entry...]   onboarding done, tip seen
#   defaults_file               path of the user defaults file
#   db_query <sql>              a read-only query of the layout database $db
#   sql_text <text>             the text as an SQL string literal
#   group_holds <title> <title> a group in $db holds both applications
#   start_ai_service <log name> the fake rearrangement service; sets $ai_service_url
# The launcher's log ($log)
#   log_mark                    the number of lines logged so far
#   logged <text>               the text was logged (and MosaroMac runs)
#   logged_count <text>         how often it was logged
#   logged_since <mark> <text>  the text was logged after the mark
# Windows and the pointer
#   find_window                 the visible window named "Mosaro" into $window
#   is_visible / is_hidden      $window mapped or not
#   has_cells                   the grid has drawn cells (--frames)
#   cell_frames <log>           "page index id x y w h title" per logged cell
#   pointer_to <x> <y>          moves the pointer there and waits for it
#   button_center <log> <name> <window>   centre of a button as drawn now
#   button_frame <name>         "x y w h" of the button as last logged in $log
#   button_settled <name>       its frame stays put over 0.2 s (for poll)
#   click_button <log> <name> <window>    clicks it and waits for the click to land
#   drag_pointer <x1> <y1> <x2> <y2>      drags an item with the pointer
#   screen_settled <name>       waits until the screen stops changing, keeps
#                               <artifacts>/<name>.png; fails when it never does
#   screenshot <name>           the screen as it is, into <artifacts>/<name>.png;
#                               fails when it cannot be taken
# Keyboard (needs the "ui" category)
#   focus_settled               the grid window has the keyboard, no search
#                               focus restore is pending
#   focus_grid                  gives the window the keyboard, waits until settled
#   grid_keys <key>...          keys to the grid window once its focus settled
#   escape_until <what>         Escape in the grid's order until it closes <what>
#   escape_hides_grid           Escape in the grid's order until the window hides

e2e_name=$1
shift
# shellcheck source=tests/e2e/pipes.sh
source "$(dirname "${BASH_SOURCE[0]}")/pipes.sh"
if [ $# -ne 3 ]; then
  echo "usage: $e2e_name.sh <MosaroMac> <make-sample-apps> <artifacts dir>" >&2
  exit 2
fi
app=$1
tool=$2
artifacts=$3
wait_seconds=20

failed=""
fail() {
  failed=1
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

# Screenshots and the looks of screen_settled.
require_commands import xwd cmp
[ -x "$app" ] || fail "no launcher at $app"
[ -x "$tool" ] || fail "no make-sample-apps at $tool"
mkdir -p "$artifacts"
artifacts=$(cd "$artifacts" && pwd)
# Each run starts with files of its own: nothing a check reads may be left
# from an earlier run.
rm -rf "$artifacts/$e2e_name"-*
work=$(mktemp -d "${TMPDIR:-/tmp}/mosaro-$e2e_name.XXXXXX")

# Started processes, stopped newest first on exit.
e2e_pids=()
track_pid() { e2e_pids+=("$1"); }
# Only a process this script started and that has not ended: a number whose
# process ended may already belong to another program (process numbers wrap
# quickly on a busy machine), such as another test's X server.
still_our_child() {
  [ "$(ps -o ppid= -p "$1" 2>/dev/null | tr -d ' ')" = "$$" ]
}
# A script's own clean-up step, run first when it ends.
e2e_before_cleanup=""
e2e_cleanup() {
  local status=$? command=$BASH_COMMAND i pid
  # A command that failed outside fail() ended the script under set -e.
  if [ "$status" -ne 0 ] && [ -z "$failed" ]; then
    echo "$e2e_name: FAIL: ended by \"$command\" (exit status $status)" >&2
  fi
  [ -z "$e2e_before_cleanup" ] || "$e2e_before_cleanup"
  for ((i = ${#e2e_pids[@]} - 1; i >= 0; i--)); do
    pid=${e2e_pids[$i]}
    if still_our_child "$pid"; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap e2e_cleanup EXIT

now_ms() {
  local t=${EPOCHREALTIME/[.,]/}
  echo $((t / 1000))
}
# A limit in seconds ("2", "0.5") as milliseconds.
seconds_ms() { awk -v s="$1" 'BEGIN { printf "%d", s * 1000 }'; }

# Runs a command until it succeeds; false once the given seconds have passed
# by the clock (the command is tried once more at the limit).
poll() {
  local deadline=$(($(now_ms) + $(seconds_ms "$1")))
  shift
  until "$@"; do
    if [ "$(now_ms)" -ge "$deadline" ]; then
      "$@"
      return
    fi
    sleep "${POLL_INTERVAL:-0.1}"
  done
}

# The command holds at every look until the given seconds have passed by the
# clock; false at the first look where it does not.
stays() {
  local deadline=$(($(now_ms) + $(seconds_ms "$1")))
  shift
  while "$@"; do
    [ "$(now_ms)" -lt "$deadline" ] || return 0
    sleep "${POLL_INTERVAL:-0.1}"
  done
  return 1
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

# A private X server; it writes its display number once it accepts clients.
start_xvfb() {
  local log="$artifacts/$1" number deadline attempt
  : >"$log"
  # A display number of our own choosing, tried in turn: given a number, the
  # server takes that display's lock before it opens a socket. Left to find
  # a free display itself (-displayfd alone), it opens sockets of displays
  # in use on its way (its log then says "server already running").
  for ((attempt = 0; attempt < 20; attempt++)); do
    number=$((100 + RANDOM % 20000))
    : >"$work/display"
    # -noreset: the server does not reset when its last client goes, so a
    # launcher started again at once never meets one in the middle of it.
    Xvfb ":$number" -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >>"$log" 2>&1 &
    xvfb_pid=$!
    track_pid "$xvfb_pid"
    deadline=$(($(now_ms) + 10000))
    while [ ! -s "$work/display" ]; do
      if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
        break # the display is taken: another number
      fi
      [ "$(now_ms)" -lt "$deadline" ] || fail "Xvfb gave no display within 10 s, see $log"
      sleep 0.05
    done
    if [ -n "$xvfb_pid" ]; then
      DISPLAY=":$number"
      export DISPLAY
      note "Xvfb on $DISPLAY"
      return
    fi
  done
  fail "Xvfb found no free display, see $log"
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
  local attempt
  for attempt in 1 2 3; do
    "$app" "$@" >"$log" 2>&1 &
    app_pid=$!
    track_pid "$app_pid"
    # The launcher connects to the X server before its first log line. Now
    # and then, with many private servers starting side by side on a busy
    # machine, a running server turns a first connection away; Qt then ends
    # the launcher at once. That start is made again, and said so.
    poll 30 connected_or_ended || fail "the launcher neither logged a line nor ended within 30 s ($(xvfb_state)), see $log"
    if kill -0 "$app_pid" 2>/dev/null || ! grep -q "could not connect to display" "$log"; then
      return 0
    fi
    wait "$app_pid" 2>/dev/null || true
    note "the X server turned launcher start $attempt away ($(xvfb_state)); starting it again"
  done
  fail "the X server turned three launcher starts away ($(xvfb_state)), see $log"
}
connected_or_ended() { grep -q '^Mosaro\.' "$log" || ! kill -0 "$app_pid" 2>/dev/null; }

# Whether the private X server still runs and has its socket file, for the
# message of a launcher that could not connect.
xvfb_state() {
  local state="X server $DISPLAY gone"
  if [ -n "${xvfb_pid:-}" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    state="X server $DISPLAY running"
  fi
  if [ -S "/tmp/.X11-unix/X${DISPLAY#:}" ]; then
    echo "$state, socket file there"
  else
    echo "$state, no socket file"
  fi
}
alive() { kill -0 "$app_pid" 2>/dev/null || fail "MosaroMac exited ($(xvfb_state)), see $log"; }
# The launcher logged the text (and still runs); how often it did.
logged() { alive; grep -qF -- "$1" "$log"; }
logged_count() { grep -cF -- "$1" "$log" || true; }
log_mark() { wc -l <"$log"; }
# No grep -q at the end of a pipe: under pipefail its early exit can fail the
# pipe (the writer's SIGPIPE) although the text is there.
logged_since() { alive; tail -n +$(($1 + 1)) "$log" | grep -F -- "$2" >/dev/null; }
# With MOSARO_LOG_CELL_FRAMES=1: the grid has drawn cells.
has_cells() { alive; grep -q "Cell frame " "$log"; }

# The first visible window named "Mosaro" into $window; false while there is
# none.
window=""
find_window() {
  alive
  window=$(xdotool search --onlyvisible --name '^Mosaro$' 2>/dev/null | first_line)
  [ -n "$window" ]
}
is_visible() { xdotool search --onlyvisible --name '^Mosaro$' 2>/dev/null | grep -x "$window" >/dev/null; }
is_hidden() {
  alive
  ! is_visible
}

# The fake rearrangement service (ai_fake_service.py) on 127.0.0.1, its
# output in <artifacts>/<name>: sets $service_log (one line a request) and
# $ai_service_url.
start_ai_service() {
  service_log="$work/service.log"
  : >"$service_log"
  python3 "$(dirname "${BASH_SOURCE[0]}")/ai_fake_service.py" "$work/service.port" "$service_log" \
    >"$artifacts/$1" 2>&1 &
  track_pid $!
  service_up() { [ -s "$work/service.port" ]; }
  # Python starts slowly on a loaded single core; the launcher is not measured here.
  poll 90 service_up || fail "the fake service did not start (see $artifacts/$1)"
  ai_service_url="http://127.0.0.1:$(cat "$work/service.port")"
  note "fake service at $ai_service_url"
}

# A read-only query of the layout database at $db; it waits while the
# launcher writes the file (a locked database is a busy moment, not an
# answer).
db_query() { sqlite3 -cmd ".timeout 10000" "file:$db?mode=ro" "$@"; }
# A text as an SQL string literal.
sql_text() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/''/g")"; }
# A group in the layout database holds the applications of both titles.
group_holds() {
  local n
  n=$(db_query "
    SELECT COUNT(DISTINCT a.rowid) FROM items g
      JOIN items p ON p.parent_id = g.rowid
      JOIN items a ON a.parent_id = p.rowid
      JOIN apps ap ON ap.item_id = a.rowid
     WHERE g.type = 2 AND ap.title IN ($(sql_text "$1"), $(sql_text "$2"));" 2>/dev/null) || return 1
  [ "$n" = "2" ]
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

# Sets the given entries (pairs of lines, "<key>...</key>" then a one-line
# value) in the user defaults file and keeps every other entry in it, such as
# those the launcher wrote on an earlier run ("HasSeenEditModeTip" ...).
set_defaults() {
  local file keys
  file=$(defaults_file)
  [ $(($# % 2)) -eq 0 ] || fail "set_defaults takes pairs of lines: $*"
  if [ ! -f "$file" ]; then
    write_defaults "$@"
    return
  fi
  keys=$(printf '%s\n' "$@" | awk 'NR % 2 == 1')
  [ -z "$(sort <<<"$keys" | uniq -d)" ] || fail "set_defaults was given a key twice: $*"
  # The file up to the top dictionary's end, without the given keys and
  # their values; a value may span lines (an array, a dictionary, data).
  # Depth counts open elements: the top dictionary's entries lie at 2,
  # inside <plist> and <dict>.
  awk -v keys="$keys" '
    BEGIN { n = split(keys, k, "\n"); for (i = 1; i <= n; i++) drop[k[i]] = 1 }
    {
      line = $0
      gsub(/^[[:space:]]+|[[:space:]]+$/, "", line)
      change = gsub(/<[A-Za-z][^>\/]*>/, "&", line) - gsub(/<\/[A-Za-z][^>]*>/, "&", line)
      if (depth == 2 && change < 0) exit # the end of the top dictionary
      if (depth == 2 && skip_next) { skip_next = 0; skipping = change > 0 }
      else if (skipping) skipping = depth + change > 2
      else if (depth == 2 && line in drop) skip_next = 1
      else print
      depth += change
    }' "$file" >"$file.set"
  [ -s "$file.set" ] || fail "could not read the user defaults at $file"
  {
    cat "$file.set"
    printf '\t%s\n' "$@"
    printf '</dict>\n</plist>\n'
  } >"$file.new"
  rm -f "$file.set"
  mv "$file.new" "$file"
}

# Onboarding done, and the extra entries given, kept beside what the file
# holds: without a layout the launcher starts on the database set-up screen
# (or on the grid when one exists). The first-use tip, which shows by itself
# 0.8 s after the first grid and closes on the next press, counts as seen:
# a script that shows it on purpose starts with --tip-unseen.
mark_onboarding_done() {
  local tip=('<key>HasSeenEditModeTip</key>' '<true/>')
  if [ "${1:-}" = --tip-unseen ]; then
    shift
    tip=()
  fi
  set_defaults '<key>OnboardingCompleted</key>' '<true/>' '<key>hasLaunchedBefore</key>' '<true/>' "${tip[@]}" "$@"
}

# Moves the pointer and waits until the server has it there (xdotool's own
# wait never ends when the pointer is there already).
pointer_to() {
  local X Y
  eval "$(xdotool getmouselocation --shell | grep -E '^(X|Y)=')"
  [ "$X" = "$1" ] && [ "$Y" = "$2" ] || xdotool mousemove --sync "$1" "$2"
}

# With MOSARO_LOG_BUTTON_FRAMES=1 the launcher logs where each named button
# is drawn ("Button frame"), when it hides ("Button hidden") and each click
# released on it ("Button clicked"). Prints "x y" of the centre of the button
# as last drawn, in screen coordinates of the window; false while it is not
# drawn (never, or hidden since).
button_center() {
  local log=$1 name=$2 window=$3 last frame X Y
  last=$(matching -E "Button (frame|hidden) name=$name( |\$)" "$log" | tail -n 1)
  frame=$(sed -n 's/.*Button frame name=[^ ]* x=\([0-9-]*\) y=\([0-9-]*\) w=\([0-9]*\) h=\([0-9]*\).*/\1 \2 \3 \4/p' <<<"$last")
  [ -n "$frame" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
  read -r bx by bw bh <<<"$frame"
  echo "$((X + bx + bw / 2)) $((Y + by + bh / 2))"
}

# The last logged frame of a named button in $log, as "x y w h".
button_frame() { matching "Button frame name=$1 " "$log" | tail -n 1 | sed 's/.* x=//; s/ [a-z]=/ /g'; }
# The button is drawn and its frame stays put over a short look (its
# transition is over); meant as a condition for poll.
button_settled() {
  local before
  before=$(button_frame "$1")
  [ -n "$before" ] || return 1
  sleep 0.2
  [ "$(button_frame "$1")" = "$before" ]
}

# The buttons of layers that show by themselves over the grid.
self_shown_layers="got_it"

# Clicks the named button where it is drawn and waits until the launcher
# logged the click on it (or the button went away after it). A button that
# moved after the click was aimed (a frame from before a transition) is aimed
# at again, as is one that only closed a layer that showed by itself (the
# first-use tip); a click that landed on another named button fails.
click_button() {
  local log=$1 name=$2 window=$3 center mark deadline other tries=0
  shown() { alive; button_center "$log" "$name" "$window" >/dev/null; }
  poll "$wait_seconds" shown || fail "button $name is not drawn (see $log)"
  deadline=$(($(now_ms) + wait_seconds * 1000))
  # Gives up once the time is over, but never before a few tries: on a busy
  # machine one try alone can take the whole time.
  more_time() { [ "$tries" -lt 3 ] || [ "$(now_ms)" -lt "$deadline" ]; }
  while :; do
    tries=$((tries + 1))
    mark=$(wc -l <"$log")
    center=$(button_center "$log" "$name" "$window") || fail "button $name went away (see $log)"
    # shellcheck disable=SC2086
    pointer_to $center
    xdotool click 1
    landed() { tail -n +$((mark + 1)) "$log" | grep -E "Button clicked name=$name\$" >/dev/null; }
    moved() { tail -n +$((mark + 1)) "$log" | grep -E "Button (frame|hidden) name=$name( |\$)" >/dev/null; }
    # A layer that shows by itself (the first-use tip) closes on a press
    # beside it; a click it took is made again.
    layer_closed() { tail -n +$((mark + 1)) "$log" | grep -E "Button hidden name=($self_shown_layers)\$" >/dev/null; }
    landed_or_moved() { alive; landed || moved || layer_closed; }
    poll "$wait_seconds" landed_or_moved || fail "the click on $name at $center did not land (see $log)"
    # A move seen first may still be followed by the click's own line; a
    # button that went away after the click (it acts on the press) took it.
    if landed || poll 1 landed; then
      return 0
    fi
    tail -n +$((mark + 1)) "$log" | matching -E "Button (frame|hidden) name=$name( |\$)" | tail -n 1 |
      grep "Button hidden" >/dev/null && return 0
    if ! moved && layer_closed; then
      note "a layer that showed by itself took the click meant for $name; clicking again"
      more_time || fail "button $name kept being covered (see $log)"
      continue
    fi
    other=$(tail -n +$((mark + 1)) "$log" | matching -o "Button clicked name=.*" | first_line)
    [ -z "$other" ] || fail "the click meant for $name hit another button ($other)"
    more_time || fail "button $name kept moving (see $log)"
  done
}

# With MOSARO_LOG_CELL_FRAMES=1: "page index id x y w h title" per logged cell
# frame, in log order.
cell_frames() {
  matching "Cell frame " "$1" | sed -n 's/.*page=\([0-9]*\) index=\([0-9]*\) id=\([0-9-]*\) x=\([0-9-]*\) y=\([0-9-]*\) w=\([0-9]*\) h=\([0-9]*\) title=\(.*\)$/\1 \2 \3 \4 \5 \6 \7 \8/p'
}

# Drags with the pointer (needs the "dragdrop" category): presses at one
# point, moves past the drag distance and waits until the launcher logged
# that its drag session runs, then moves on in steps to the other point and
# releases there. The X server hands the launcher these events in order, so
# no step waits on time.
drag_pointer() {
  local from_x=$1 from_y=$2 to_x=$3 to_y=$4 steps=12 i mark
  mark=$(log_mark)
  pointer_to "$from_x" "$from_y"
  xdotool mousedown 1
  pointer_to $((to_x >= from_x ? from_x + 16 : from_x - 16)) "$from_y"
  drag_started() { logged_since "$mark" "Drag session started"; }
  poll "$wait_seconds" drag_started || {
    xdotool mouseup 1
    fail "no drag session began (see $log)"
  }
  for i in $(seq 1 $steps); do
    pointer_to $((from_x + (to_x - from_x) * i / steps)) $((from_y + (to_y - from_y) * i / steps))
  done
  xdotool mouseup 1
}

# The screenshot of the whole screen, kept in the artifacts; fails the
# script when it cannot be taken.
screenshot() {
  import -window root "$artifacts/$1.png" 2>"$work/import.err" && [ -s "$artifacts/$1.png" ] ||
    fail "no screenshot $artifacts/$1.png: $(cat "$work/import.err")"
}

# Takes screenshots until two in a row differ in at most a few hundred pixels
# (a blinking caret), then keeps one as <artifacts>/<name>.png; fails when
# the screen keeps changing past the limit. The looks are raw dumps (xwd)
# compared byte by byte, which stays quick on a loaded machine.
screen_settled() {
  local shot="$artifacts/$1.png" limit=${2:-$wait_seconds}
  local next="$work/settle-next.xwd" last="$work/settle-last.xwd"
  rm -f "$last"
  same_as_last() {
    xwd -root -silent >"$next" 2>/dev/null || return 1
    if [ -f "$last" ]; then
      # Four bytes a pixel: at most about 400 pixels changed. The count stops
      # at the limit, so cmp's SIGPIPE is expected here.
      [ "$(set +o pipefail; cmp -l "$last" "$next" 2>/dev/null | head -n 1601 | wc -l)" -le 1600 ] && return 0
    fi
    mv "$next" "$last"
    return 1
  }
  poll "$limit" same_as_last || fail "the screen kept changing for $limit s"
  screenshot "$1"
}

# With the "ui" category: Qt has the grid window as its focus window, and
# every search focus restore that its activation scheduled has run (the
# launcher logs the focus window once those restores are counted).
focus_settled() {
  alive
  local last
  matching "Focus window: " "$log" | tail -n 1 | grep "Focus window: grid," >/dev/null || return 1
  last=$(matching -E "Focus window: |Search focus restore ran, " "$log" | tail -n 1)
  [[ $last == *"pending: 0" ]]
}
# Gives the grid window the keyboard and waits until its focus settled.
focus_grid() {
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null ||
    fail "could not give window $window the keyboard"
  poll "$wait_seconds" focus_settled || fail "the launcher's keyboard focus did not settle (see $log)"
}
# Keys to the grid window once its focus settled.
grid_keys() {
  focus_grid
  xdotool key --window "$window" "$@"
}
# Escape in the grid's own order (needs the "ui" category): each press
# closes the first open thing, and the launcher logs what it closed. Presses
# Escape until it closes <what> ("group", "window", ...). A press before may
# only close the first-use tip or a focused search field (the window's
# activation gives the field the keyboard when nothing is open over the
# grid), and that leaves the window up; what was open decides, not which
# timer ran first.
escape_until() {
  local what=$1 mark closed presses
  focus_grid
  for presses in 1 2 3; do
    mark=$(log_mark)
    xdotool key --window "$window" Escape
    poll 5 logged_since "$mark" "Escape closed: " || fail "Escape press $presses was not handled (see $log)"
    closed=$(tail -n +$((mark + 1)) "$log" | matching -o "Escape closed: .*" | first_line)
    closed=${closed#Escape closed: }
    [ "$closed" != "$what" ] || return 0
    [ "$closed" = "search field" ] || [ "$closed" = tip ] || fail "Escape press $presses closed the $closed, not the $what"
    is_visible || fail "Escape that closed the search field hid the window"
  done
  fail "three presses of Escape did not close the $what"
}
# Escape until the window hides.
escape_hides_grid() {
  escape_until window
  poll 5 is_hidden || fail "Escape did not hide the grid"
}
