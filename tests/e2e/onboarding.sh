#!/usr/bin/env bash
# A first run: the launcher opens on the onboarding; stepping through it with
# "next" and choosing "create from scratch" ends on the grid of the sample
# applications, and the onboarding is stored as done.
#
#   onboarding.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/onboarding-step-N.png per step, onboarding-grid.png,
# onboarding-{ja,zh-Hans}-step-{1,2}.png (welcome and language list) and
# the programs' output.
set -euo pipefail

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" onboarding "$@"
require_commands Xvfb xdotool import
fresh_environment onboarding-sample-apps.log
start_xvfb onboarding-Xvfb.log
launcher_environment --frames ui
start_launcher onboarding-MosaroMac.log
poll "$wait_seconds" find_window || fail "no visible window named \"Mosaro\" within $wait_seconds s"

has_next() { alive; grep -q "Button frame name=onboarding_next " "$log"; }
poll "$wait_seconds" has_next || { screenshot onboarding-start; fail "the first run did not open the onboarding"; }
note "the onboarding is up"

# "next" until the set-up step shows its choices; every step is kept once
# its slide-in has ended.
has_choice() { button_center "$log" create_from_scratch "$window" >/dev/null; }
step=1
while :; do
  screen_settled "onboarding-step-$step"
  has_choice && break
  [ "$step" -le 8 ] || fail "no set-up step after $step steps"
  mark=$(log_mark)
  click_button "$log" onboarding_next "$window"
  step=$((step + 1))
  poll "$wait_seconds" logged_since "$mark" "Onboarding step $step of" || fail "\"next\" did not lead to step $step"
done
note "the set-up step is step $step"

click_button "$log" create_from_scratch "$window"
poll "$wait_seconds" has_cells || { screenshot onboarding-after; fail "no grid after \"create from scratch\" (see $log)"; }
screen_settled onboarding-grid
grep -A1 "<key>OnboardingCompleted</key>" "$(defaults_file)" | grep "<true/>" >/dev/null || fail "OnboardingCompleted is not stored as true"
note "OK: onboarding in $step steps ends on the grid; screenshots in $artifacts"

# The first two steps (welcome, language list with its flags) in Japanese
# and Simplified Chinese, on a fresh home each: every text has its glyphs.
for code in ja zh-Hans; do
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  rm -rf "$HOME" "$MOSARO_SYSTEM_ROOT"
  fresh_environment "onboarding-$code-sample-apps.log"
  write_defaults '<key>MosaroLanguage</key>' "<string>$code</string>"
  start_launcher "onboarding-$code-MosaroMac.log"
  poll "$wait_seconds" find_window || fail "no window in $code"
  poll "$wait_seconds" has_next || fail "no onboarding in $code (see $log)"
  poll "$wait_seconds" button_settled onboarding_next || fail "the first step in $code kept moving"
  screenshot "onboarding-$code-step-1"
  lines=$(grep -c "Button frame name=" "$log")
  click_button "$log" onboarding_next "$window"
  moved_on() { [ "$(grep -c "Button frame name=" "$log")" -gt "$lines" ]; }
  poll "$wait_seconds" moved_on || fail "\"next\" did nothing in $code"
  poll "$wait_seconds" button_settled onboarding_next || fail "the second step in $code kept moving"
  screenshot "onboarding-$code-step-2"
done
note "OK: the first steps in Japanese and Simplified Chinese in $artifacts"
