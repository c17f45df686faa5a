#!/usr/bin/env bash
# Unpacks the portable archive into a temporary folder and installs it into a temporary home with
# its install.sh, as a user would, twice: the bundles land in ~/.vst3 and ~/.lv2 where Ardour and
# the lilv tools find them by themselves, and the tool in ~/.local/bin answers with the project's
# version. Then uninstall.sh, twice, must leave the home exactly as it was, including what the
# user had there before: another plug-in in ~/.vst3, another program in ~/.local/bin, settings.
# A machine with the package installed is not used (the test is skipped): its bundles in
# /usr/lib would be found as well.
# Usage: archive_test.sh <archive> <version> <LV2 URI>
set -euo pipefail
archive=$(readlink -f "$1") version=$2 uri=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; cat "$work"/*.log >&2 2>/dev/null; exit 1; }
[ -f "$archive" ] || { echo "FAIL: $1 is missing: scripts/package.sh makes it" >&2; exit 1; }
if [ -e /usr/lib/lv2/vokra.lv2 ] || [ -e /usr/lib/vst3/vokra.vst3 ]; then
    echo "skipped: vokra is installed on this machine, so hosts would find it there as well"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME LV2_PATH

# What the user already has, which neither script may change.
mkdir -p "$HOME/.vst3/Other.vst3/Contents" "$HOME/.local/bin" "$HOME/.config/Corvane/Vokra"
echo "another plug-in" >"$HOME/.vst3/Other.vst3/Contents/readme"
printf '#!/bin/sh\n' >"$HOME/.local/bin/other-tool"
printf '<VokraSettings format="1"/>\n' >"$HOME/.config/Corvane/Vokra/settings.xml"
snapshot() { (cd "$HOME" && find . -printf '%y %m %p\n' | LC_ALL=C sort && find . -type f -exec md5sum {} + | LC_ALL=C sort); }
snapshot >"$work/home.before"

mkdir -p "$work/unpacked"
tar -xzf "$archive" -C "$work/unpacked"
folder=$work/unpacked/$(basename "$archive" .tar.gz)
for script in install.sh uninstall.sh; do
    [ -x "$folder/$script" ] || fail "no $script in $(basename "$folder")"
done
for run in first second; do
    "$folder/install.sh" >"$work/install-$run.log" 2>&1 || fail "install.sh failed the $run time"
done

for path in .vst3/vokra.vst3/Contents/x86_64-linux/vokra.so .lv2/vokra.lv2/manifest.ttl .local/bin/vokra \
    .local/bin/vokra-standalone .local/share/applications/vokra.desktop \
    .local/share/icons/hicolor/scalable/apps/vokra.svg .local/share/man/man1/vokra.1.gz; do
    [ -e "$HOME/$path" ] || fail "install.sh did not install ~/$path"
done
[ "$("$HOME/.local/bin/vokra" --version)" = "vokra $version" ] || fail "vokra --version does not say vokra $version"
grep -qxF "Exec=\"$HOME/.local/bin/vokra-standalone\"" "$HOME/.local/share/applications/vokra.desktop" ||
    fail "the desktop entry does not start ~/.local/bin/vokra-standalone"

lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri from ~/.lv2"
lv2info "$uri" | grep -qF "file://$HOME/.lv2/vokra.lv2/" || fail "lv2info does not describe $uri from ~/.lv2"

# Ardour's window scans the VST3 bundles it finds with this scanner; its Lua session sees the
# result. Ardour keeps its settings and scans outside the home, which then holds only what the
# scripts did.
export XDG_CONFIG_HOME=$work/host XDG_CACHE_HOME=$work/host
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/vokra.vst3" >"$work/scan.log" 2>&1 ||
    fail "Ardour's scanner rejects ~/.vst3/vokra.vst3"
(cd "$work" && VOKRA_SESSION_DIR=$work/session VOKRA_LV2_URI=$uri timeout 120 ardour7-lua "$here/ardour_find.lua") >"$work/ardour.log" 2>&1 ||
    fail "Ardour stopped"
grep -qxF "FOUND VST3 $HOME/.vst3/vokra.vst3/Contents/x86_64-linux/vokra.so" "$work/ardour.log" || fail "Ardour does not find the VST3 in ~/.vst3"
grep -qx "FOUND LV2" "$work/ardour.log" || fail "Ardour does not find the LV2 plug-in"

for run in first second; do
    "$folder/uninstall.sh" >"$work/uninstall-$run.log" 2>&1 || fail "uninstall.sh failed the $run time"
done
snapshot >"$work/home.after"
diff -u "$work/home.before" "$work/home.after" || fail "the home differs after uninstall.sh"
echo "archive test passed"
