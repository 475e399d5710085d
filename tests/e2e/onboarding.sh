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
matching -A1 "<key>OnboardingCompleted</key>" "$(defaults_file)" | grep "<true/>" >/dev/null || fail "OnboardingCompleted is not stored as true"
note "OK: onboarding in $step steps ends on the grid; screenshots in $artifacts"

# The first two steps (welcome, language list with its flags) in Japanese
# and Simplified Chinese, on a fresh home each: every text has its glyphs.
# The launcher logs each text it draws, and " missing=N" in the line of one
# with N characters that no font has a glyph for (drawn as empty boxes).
export MOSARO_LOG_TEXT_FIT=1
resources="$(dirname "$app")/../Resources"
# The text of a key in a language's table.
text_of() { sed -n "s/^\"$2\" = \"\(.*\)\";\$/\1/p" "$resources/$1.lproj/Localizable.strings"; }
fit_lines_since() { tail -n +$(($1 + 1)) "$log" | grep -F "Text fit " || true; }
drawn_since() {
  alive
  fit_lines_since "$1" | grep -F "text=$2" >/dev/null
}
# The texts given were drawn since the mark, and no text drawn since has
# an empty box: glyphs_whole <mark> <screen> <text>...
glyphs_whole() {
  local mark=$1 screen=$2 text boxed
  shift 2
  for text in "$@"; do
    [ -n "$text" ] || fail "an empty text to look for on the $screen"
    poll "$wait_seconds" drawn_since "$mark" "$text" || fail "the $screen never drew \"$text\" (see $log)"
  done
  boxed=$(fit_lines_since "$mark" | grep -E " missing=[0-9]+ text=" || true)
  [ -z "$boxed" ] || fail "the $screen draws empty boxes in place of glyphs:"$'\n'"$boxed"
  note "the $screen: $(fit_lines_since "$mark" | wc -l) texts drawn, each with all its glyphs"
}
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
  glyphs_whole 0 "first step in $code" "$(text_of "$code" onboarding_welcome_title)" \
    "$(text_of "$code" onboarding_welcome_subtitle)" "$(text_of "$code" onboarding_next)"
  mark=$(log_mark)
  lines=$(count_matching "Button frame name=" "$log")
  click_button "$log" onboarding_next "$window"
  moved_on() { [ "$(grep -c "Button frame name=" "$log")" -gt "$lines" ]; }
  poll "$wait_seconds" moved_on || fail "\"next\" did nothing in $code"
  poll "$wait_seconds" button_settled onboarding_next || fail "the second step in $code kept moving"
  screenshot "onboarding-$code-step-2"
  # The list's rows of Japanese and Chinese with their flags among them.
  glyphs_whole "$mark" "second step in $code" "$(text_of "$code" onboarding_language_title)" \
    "$(text_of "$code" onboarding_language_subtitle)" "日本語" "简体中文" $'\U0001F1EF\U0001F1F5' $'\U0001F1E8\U0001F1F3'
done
note "OK: the first steps in Japanese and Simplified Chinese have every glyph; screenshots in $artifacts"
