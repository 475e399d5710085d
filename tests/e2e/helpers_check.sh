#!/usr/bin/env bash
# Helpers of common.sh, without an X server or a launcher.
# click_button against a launcher log that a stand-in xdotool writes, one
# case per way a click can go: it lands at once; the button moves under the
# first click and the second lands; a layer that showed by itself takes the
# first click and goes; the button keeps moving and no click line ever comes
# (the helper aims again, then fails with its own message); the click lands
# on another button. The second and third again where one try takes all the
# time there is, as on a busy machine.
# set_defaults on a defaults file the launcher wrote: the given entries are
# set, every other one is kept.
#   helpers_check.sh <source root>
set -euo pipefail
root=${1:?usage: helpers_check.sh <source root>}
cases=$(mktemp -d "${TMPDIR:-/tmp}/mosaro-e2e-helpers.XXXXXX")
trap 'rm -rf "$cases"' EXIT

# The stand-in: where the pointer is, the window's place, and clicks that
# append what the scenario says to the log (one line of "scenario" per click,
# in turn; "-" adds nothing; "@moving" moves the button at this click and
# every later one). Each click is counted in $cases/clicks.
mkdir -p "$cases/bin"
cat >"$cases/bin/xdotool" <<'XDO'
#!/usr/bin/env bash
set -euo pipefail
case "$1" in
  getmouselocation) cat "$CLICK_CASE/pointer" 2>/dev/null || printf 'X=0\nY=0\n' ;;
  getwindowgeometry) printf 'WINDOW=1\nX=100\nY=50\nWIDTH=800\nHEIGHT=600\n' ;;
  mousemove)
    shift
    [ "$1" != --sync ] || shift
    printf 'X=%s\nY=%s\n' "$1" "$2" >"$CLICK_CASE/pointer"
    ;;
  click)
    n=$(($(cat "$CLICK_CASE/clicks" 2>/dev/null || echo 0) + 1))
    echo "$n" >"$CLICK_CASE/clicks"
    what=$(sed -n "${n}p" "$CLICK_CASE/scenario")
    if [ -z "$what" ] && [ "$(tail -n 1 "$CLICK_CASE/scenario")" = @moving ]; then
      what=@moving
    fi
    if [ "$what" = @moving ]; then
      what="Mosaro.ui: Button frame name=menu x=$((10 + 30 * n)) y=10 w=20 h=20"
    fi
    [ -z "$what" ] || [ "$what" = - ] || printf '%s\n' "$what" | tr '|' '\n' >>"$CLICK_CASE/launcher.log"
    ;;
  *) echo "xdotool stand-in: $*" >&2; exit 2 ;;
esac
XDO
chmod +x "$cases/bin/xdotool"

status=0
# run_case <name> <expected status> <expected stderr text or -> <clicks ("2", or
#   "2+" for at least two)> <scenario lines>...
run_case() {
  local name=$1 want_status=$2 want_text=$3 want_clicks=$4 got_status=0 clicks
  shift 4
  local dir="$cases/$name"
  mkdir -p "$dir"
  printf '%s\n' "$@" >"$dir/scenario"
  printf 'Mosaro.ui: Button frame name=menu x=10 y=10 w=20 h=20\n' >"$dir/launcher.log"
  # A shell of its own per case, under set -e and pipefail as the scripts run
  # (a subshell on the left of || would run without set -e): the helper's
  # fail() ends only it.
  CLICK_CASE=$dir PATH="$cases/bin:$PATH" bash -c '
    set -euo pipefail
    source "$1/tests/e2e/common.sh" helpers_check /bin/true /bin/true "$CLICK_CASE/artifacts"
    wait_seconds=${CASE_WAIT:-5}
    sleep 60 &
    app_pid=$!
    track_pid "$app_pid"
    click_button "$CLICK_CASE/launcher.log" menu 1
  ' click_case "$root" >"$dir/out" 2>"$dir/err" || got_status=$?
  clicks=$(cat "$dir/clicks" 2>/dev/null || echo 0)
  if [ "$got_status" != "$want_status" ]; then
    echo "$name: click_button ended with status $got_status, not $want_status:" >&2
    cat "$dir/err" >&2
    status=1
  elif [ "$want_text" != - ] && ! grep -F -- "$want_text" "$dir/err" >/dev/null; then
    echo "$name: click_button did not say \"$want_text\"; it said:" >&2
    cat "$dir/err" >&2
    status=1
  elif grep -F "ended by" "$dir/err" >/dev/null; then
    echo "$name: a command ended the script, not the helper:" >&2
    cat "$dir/err" >&2
    status=1
  elif { [ "${want_clicks%+}" = "$want_clicks" ] && [ "$clicks" != "$want_clicks" ]; } ||
    [ "$clicks" -lt "${want_clicks%+}" ]; then
    echo "$name: $clicks clicks, not $want_clicks" >&2
    status=1
  fi
}

run_case lands_at_once 0 - 1 \
  "Mosaro.ui: Button clicked name=menu"
run_case moved_then_lands 0 - 2 \
  "Mosaro.ui: Button frame name=menu x=40 y=10 w=20 h=20" \
  "Mosaro.ui: Button clicked name=menu"
run_case a_tip_took_the_first_click 0 - 2 \
  "Mosaro.ui: Button hidden name=got_it" \
  "Mosaro.ui: Button clicked name=menu"
# The same where one try takes all the time there is (a busy machine): the
# helper still tries again.
CASE_WAIT=0 run_case moved_then_lands_when_busy 0 - 2 \
  "Mosaro.ui: Button frame name=menu x=40 y=10 w=20 h=20" \
  "Mosaro.ui: Button clicked name=menu"
CASE_WAIT=0 run_case a_tip_took_the_first_click_when_busy 0 - 2 \
  "Mosaro.ui: Button hidden name=got_it" \
  "Mosaro.ui: Button clicked name=menu"
# Moves at every click and never logs one: aimed again, a few times at
# least, until the time is over.
run_case keeps_moving_without_a_click 1 "button menu kept moving" 3+ @moving
run_case hit_another_button 1 "hit another button (Button clicked name=search)" 1 \
  "Mosaro.ui: Button frame name=menu x=40 y=10 w=20 h=20|Mosaro.ui: Button clicked name=search"
run_case nothing_happens 1 "did not land" 1 -

# set_defaults over a file as the launcher writes it, nested values included.
mkdir -p "$cases/defaults"
HOME="$cases/defaults/home" bash -c '
  set -euo pipefail
  source "$1/tests/e2e/common.sh" helpers_check /bin/true /bin/true "$HOME/artifacts"
  mkdir -p "$(dirname "$(defaults_file)")"
  printf "%s\n" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" "<plist version=\"1.0\">" "<dict>" \
    "	<key>Pages</key>" "	<array>" "		<dict>" "			<key>MosaroLanguage</key>" "			<string>nested</string>" \
    "		</dict>" "	</array>" "	<key>MosaroLanguage</key>" "	<string>de</string>" \
    "	<key>HasSeenEditModeTip</key>" "	<true/>" "	<key>Empty</key>" "	<dict/>" \
    "	<key>Names</key>" "	<data>" "	eyIyIjoiUHJvZHVjdGl2aXR5In0=" "	</data>" "</dict>" "</plist>" >"$(defaults_file)"
  set_defaults "<key>MosaroLanguage</key>" "<string>en</string>" "<key>OnboardingCompleted</key>" "<true/>" \
    "<key>Names</key>" "<data>e30=</data>"
  cat "$(defaults_file)"
' defaults_case "$root" >"$cases/defaults/out" 2>"$cases/defaults/err" || {
  echo "set_defaults failed:" >&2
  cat "$cases/defaults/err" >&2
  status=1
}
# Each top-level key and its value on one line, in order.
entries=$(awk '/^\t<key>/ { if (k != "") print k; k = $0; next } /^\t[^\t]/ && k != "" { k = k $0 } END { if (k != "") print k }' \
  "$cases/defaults/out" | tr -d '\t')
expected='<key>Pages</key><array></array>
<key>HasSeenEditModeTip</key><true/>
<key>Empty</key><dict/>
<key>MosaroLanguage</key><string>en</string>
<key>OnboardingCompleted</key><true/>
<key>Names</key><data>e30=</data>'
if [ "$entries" != "$expected" ]; then
  echo "set_defaults left these entries:" >&2
  echo "$entries" >&2
  status=1
fi
grep -F "<string>nested</string>" "$cases/defaults/out" >/dev/null ||
  { echo "set_defaults dropped a nested entry of the same name" >&2; status=1; }
[ "$(tail -n 2 "$cases/defaults/out" | paste -sd' ')" = "</dict> </plist>" ] ||
  { echo "set_defaults did not close the file" >&2; status=1; }
exit "$status"
