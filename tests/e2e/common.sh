# Shared by the end-to-end scripts; sourced as
#   source common.sh <script name> <MosaroMac> <make-sample-apps> <artifacts dir>
# Gives: $app $tool $artifacts $work $wait_seconds, fail, note, poll,
# require_commands, track_pid (killed on exit), fresh_environment (a new HOME
# and system root with sample applications) and start_xvfb (a private X
# server; sets DISPLAY).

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
