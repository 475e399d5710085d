#!/usr/bin/env bash
# A first run: the launcher opens on the onboarding; stepping through it with
# "next" and choosing "create from scratch" ends on the grid of the sample
# applications, and the onboarding is stored as done.
#
#   onboarding.sh <MosaroMac> <make-sample-apps> <artifacts dir>
#
# Leaves <artifacts>/onboarding-step-N.png per step, onboarding-grid.png and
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

# "next" until the set-up step shows its choices; every step is kept.
has_choice() { grep -q "Button frame name=create_from_scratch " "$log"; }
step=1
while ! has_choice; do
  [ "$step" -le 8 ] || fail "no set-up step after $step steps"
  sleep 0.6 # the step's transition
  screenshot "onboarding-step-$step"
  click_button "$log" onboarding_next "$window"
  step=$((step + 1))
  poll 2 has_choice || true
done
sleep 0.6
screenshot "onboarding-step-$step"
note "the set-up step is step $step"

click_button "$log" create_from_scratch "$window"
poll "$wait_seconds" has_cells || { screenshot onboarding-after; fail "no grid after \"create from scratch\" (see $log)"; }
sleep 1
screenshot onboarding-grid
grep -A1 "<key>OnboardingCompleted</key>" "$(defaults_file)" | grep -q "<true/>" || fail "OnboardingCompleted is not stored as true"
note "OK: onboarding in $step steps ends on the grid; screenshots in $artifacts"
