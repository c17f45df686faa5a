#!/usr/bin/env bash
# Installs the Debian package on this machine the way a user does, with apt-get, and checks what
# the user meets: the tool on the PATH with the project's version and a manual page that knows
# every option its --help lists, the LV2 bundle listed under its URI from /usr/lib/lv2, and the
# VST3 bundle found by Ardour in /usr/lib/vst3 and playing a layered hit. Then removes it and
# compares the file system with the one before: no file of the package may stay behind.
# The machine is left as it was found: the package, and anything apt brought with it, is purged on
# the way out, whether the test passed or not. A machine that has the package already is not
# touched (the test is skipped).
# Usage: deb_test.sh <package> <version> <LV2 URI> <host tool>
set -euo pipefail
deb=$(readlink -f "$1") version=$2 uri=$3 tool=$4
here=$(cd "$(dirname "$0")" && pwd)
skip=77

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"
fail() { echo "FAIL: $*" >&2; exit 1; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi; }
apt() { as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@"; }
state() { dpkg-query -W -f='${db:Status-Abbrev}' vokra 2>/dev/null | tr -d ' ' || true; }
packages() { dpkg-query -W -f='${Package}:${Architecture}\n' | LC_ALL=C sort; }
# Every path under the folders a package writes to, but not the package manager's own records.
file_system() {
    find /usr /etc /opt /var/lib -xdev \( -path /var/lib/dpkg -o -path /var/lib/apt \) -prune -o -print 2>/dev/null |
        LC_ALL=C sort
}

[ -f "$deb" ] || fail "$1 is missing: scripts/package.sh makes it"
if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
    echo "skipped: installing a package needs root"
    exit $skip
fi
case $(state) in
    "" | un | pn) ;;
    *) echo "skipped: vokra is installed on this machine ($(state)), and this test would replace it"; exit $skip ;;
esac

packages >"$work/packages.before"
file_system >"$work/files.before"
# Purges what apt installed along with the package and the machine did not have before.
purge_brought() {
    local brought
    mapfile -t brought < <(packages | LC_ALL=C comm -13 "$work/packages.before" - | { grep -v '^vokra:' || true; })
    [ ${#brought[@]} -eq 0 ] || apt purge "${brought[@]}" >/dev/null
}
restore() {
    case $(state) in "" | un | pn) ;; *) apt purge vokra >/dev/null ;; esac
    purge_brought
}
trap 'restore; rm -rf "$work"' EXIT

apt install --no-install-recommends "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "apt-get install failed"; }
[ "$(state)" = ii ] || fail "vokra is not installed after apt-get install ($(state))"
dpkg -L vokra >"$work/installed.txt"
for path in /usr/bin/vokra /usr/bin/vokra-standalone /usr/lib/vst3/vokra.vst3 /usr/lib/lv2/vokra.lv2/manifest.ttl \
    /usr/share/applications/vokra.desktop /usr/share/icons/hicolor/scalable/apps/vokra.svg \
    /usr/share/man/man1/vokra.1.gz /usr/share/man/man1/vokra-standalone.1.gz /usr/share/doc/vokra/copyright \
    /usr/share/doc/vokra/changelog.gz; do
    grep -qxF "$path" "$work/installed.txt" || fail "the package does not install $path"
done

[ "$(command -v vokra)" = /usr/bin/vokra ] || fail "vokra on the PATH is $(command -v vokra)"
[ "$(vokra --version)" = "vokra $version" ] || fail "vokra --version says '$(vokra --version)', not vokra $version"
if command -v man >/dev/null; then
    MANWIDTH=200 man -l /usr/share/man/man1/vokra.1.gz 2>/dev/null >"$work/manual.txt"
    for option in $(vokra --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        grep -q -- "$option" "$work/manual.txt" || fail "the manual page does not mention $option"
    done
fi

LV2_PATH=/usr/lib/lv2 lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri from /usr/lib/lv2"
LV2_PATH=/usr/lib/lv2 lv2info "$uri" | grep -q 'file:///usr/lib/lv2/vokra\.lv2/' ||
    fail "lv2info does not describe $uri from /usr/lib/lv2/vokra.lv2"

"$here/../host/ardour_host_test.sh" /usr/lib/vst3/vokra.vst3 "$tool"

apt remove vokra >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "apt-get remove failed"; }
purge_brought
file_system >"$work/files.after"
diff -u "$work/files.before" "$work/files.after" || fail "the file system differs after apt-get remove"
echo "package test passed"
