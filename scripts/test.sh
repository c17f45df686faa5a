#!/usr/bin/env bash
# Checks the formatting, then builds and runs the whole test suite: unit and component tests in
# Release and in Debug (where the framework's assertions and leak detector are live), the threaded
# tests under ThreadSanitizer, and the real-host tests in Ardour and jalv. Makes the Debian package
# and the portable archive from the Release build and tests them as a user meets them.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

install_packages "${build_packages[@]}" "${test_packages[@]}"
check_format
fetch_fonts
build build Release ""
"$repo/scripts/package.sh"
build build-debug Debug "" vokra_tests
build build-tsan RelWithDebInfo "-DVOKRA_SANITIZER=thread -DVOKRA_BENCHMARKS=OFF" vokra_tests

# Tests never see the real user's folders, and windows get a display with a window manager.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
run_ctest() {
    HOME=$home XDG_CONFIG_HOME=$home/.config \
        xvfb-run -a -s "-screen 0 1920x1200x24" \
        sh -c 'matchbox-window-manager -use_titlebar no >/dev/null 2>&1 & sleep 0.5; exec ctest "$@"' ctest "$@"
}
jobs=$(nproc)
run_ctest --test-dir "$repo/build" --output-on-failure -j "$jobs" -LE package
run_ctest --test-dir "$repo/build-debug" --output-on-failure -j "$jobs" -LE "host|cli|package"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    run_ctest --test-dir "$repo/build-tsan" --output-on-failure -j "$jobs" -L threads
# The package test installs the package on this machine, where the host tests above would find it
# beside the bundles they test: it runs last, alone, and removes it again.
run_ctest --test-dir "$repo/build" --output-on-failure -L package
