#!/usr/bin/env bash
# Checks the Debian package against Debian's policy with lintian: no error, and exactly the
# warnings listed in <allowed warnings> with their reasons. A new warning, or a listed one that
# went away, fails.
# Usage: lintian_test.sh <package> <allowed warnings>
set -euo pipefail
deb=$1 allowed=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "$deb is missing: scripts/package.sh makes it"
command -v lintian >/dev/null || fail "lintian is not installed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# lintian exits non-zero when it reports anything; what it reported decides.
{ lintian --allow-root --tag-display-limit 0 "$deb" 2>"$work/lintian.err" || true; } |
    LC_ALL=C sort >"$work/reported.txt"
# Anything on its error output (the note about root aside) means it could not check the package.
if grep -v 'running with root privileges' "$work/lintian.err" >"$work/trouble.txt"; then
    cat "$work/trouble.txt" >&2
    fail "lintian did not check $deb"
fi
cat "$work/reported.txt"
grep -q '^E: ' "$work/reported.txt" && fail "lintian reports errors"
{ grep -v '^#' "$allowed" || true; } | LC_ALL=C sort >"$work/allowed.txt"
grep -q '^E: ' "$work/allowed.txt" && fail "$allowed lists an error, which is never allowed"
diff -u "$work/allowed.txt" "$work/reported.txt" || fail "lintian warns about something new, or no longer"
echo "lintian: $(wc -l <"$work/reported.txt") known warnings, no errors"
