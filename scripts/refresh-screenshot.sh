#!/usr/bin/env bash
# Writes docs/window.png anew from the screenshot test, after the window changed on purpose.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

fetch_fonts
build build Release "" vokra_tests

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_CONFIG_HOME=$home/.config VOKRA_REFRESH_SCREENSHOT=1 \
    xvfb-run -a -s "-screen 0 1920x1200x24" \
    "$repo/build/tests/vokra_tests" --gtest_filter='EditorScreenshot.TheWindowTheReadmeShows'
echo "docs/window.png"
