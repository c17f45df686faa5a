#!/usr/bin/env bash
# Removes what install.sh added for the current user, as it wrote it down: the bundles, the
# programs, the desktop entry, the icon and the manual pages, then each folder install.sh made,
# unless something else has been put into it since. Running it again does nothing.
set -euo pipefail
data=${XDG_DATA_HOME:-$HOME/.local/share}
record=$data/vokra/installed.txt

if [ ! -f "$record" ]; then
    echo "VOKRA is not installed here ($record does not exist)."
    exit 0
fi

while IFS= read -r line; do
    target=${line#item }
    # Only what install.sh names: an entry that is not one of its own is left alone.
    case $line in
        "item /"*/vokra*) rm -rf -- "$target" && echo "Removed: $target" ;;
    esac
done <"$record"

# Deepest first, so that a folder is empty by the time its parent is tried.
folders=$(sed -n 's|^folder \(/.*\)|\1|p' "$record" | LC_ALL=C sort -r)
rm -f -- "$record"
while IFS= read -r folder; do
    if [ -n "$folder" ] && rmdir -- "$folder" 2>/dev/null; then
        echo "Removed: $folder/"
    fi
done <<<"$folders"
