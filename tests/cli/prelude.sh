# Sourced by the tool's end-to-end tests: their arguments, a temporary HOME the tool may use as the
# user's, and the two helpers every check uses. Usage: source prelude.sh <vokra> <host tool>
vokra=$1 tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"
fail() { echo "FAIL: $*" >&2; exit 1; }
run() { # <log> <vokra arguments...>: fails the test when the tool does
    local log=$1
    shift
    "$vokra" "$@" >"$log" 2>&1 || { cat "$log"; fail "vokra $* failed"; }
}
