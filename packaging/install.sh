#!/usr/bin/env bash
# Installs VOKRA for the current user, from the folder this script is in: the VST3 bundle into
# ~/.vst3 and the LV2 bundle into ~/.lv2, where hosts look for them, the command-line tool and the
# stand-alone instrument into ~/.local/bin, and the desktop entry, icon and manual pages under
# ~/.local/share. Running it again replaces the same files. It writes down what it added, files
# and the folders it had to make, so that uninstall.sh removes exactly that.
set -euo pipefail
from=$(cd "$(dirname "$0")" && pwd)
bin=$HOME/.local/bin
data=${XDG_DATA_HOME:-$HOME/.local/share}
record=$data/vokra/installed.txt

# What goes where: a file or bundle of this folder, and the folder it is copied into.
placements=(
    "lib/vst3/vokra.vst3|$HOME/.vst3"
    "lib/lv2/vokra.lv2|$HOME/.lv2"
    "bin/vokra|$bin"
    "bin/vokra-standalone|$bin"
    "share/applications/vokra.desktop|$data/applications"
    "share/icons/hicolor/scalable/apps/vokra.svg|$data/icons/hicolor/scalable/apps"
    "share/man/man1/vokra.1.gz|$data/man/man1"
    "share/man/man1/vokra-standalone.1.gz|$data/man/man1"
)

remember() {
    grep -qxF "$1" "$record" 2>/dev/null || printf '%s\n' "$1" >>"$record"
}

# Like mkdir -p, and remembers each folder it made.
make_folder() {
    local folder=$1 made=()
    while [ ! -d "$folder" ]; do
        made+=("$folder")
        folder=$(dirname "$folder")
    done
    mkdir -p "$1"
    for folder in "${made[@]}"; do
        remember "folder $folder"
    done
}

for placement in "${placements[@]}"; do
    [ -e "$from/${placement%%|*}" ] || { echo "install.sh: $from/${placement%%|*} is missing" >&2; exit 1; }
done

make_folder "$(dirname "$record")"
for placement in "${placements[@]}"; do
    source=$from/${placement%%|*} folder=${placement#*|}
    target=$folder/$(basename "$source")
    make_folder "$folder"
    rm -rf "$target"
    # The files keep the archive's times: Ardour takes a scan made in the second a plug-in was
    # copied for an outdated one.
    cp -R --preserve=mode,timestamps "$source" "$target"
    remember "item $target"
    echo "Installed: $target"
done

# Desktop menus start the instrument whether or not ~/.local/bin is on their PATH.
sed -i "s|^Exec=.*|Exec=\"$bin/vokra-standalone\"|" "$data/applications/vokra.desktop"

case ":$PATH:" in
    *":$bin:"*) ;;
    *) echo "Add $bin to PATH to run vokra by its name." ;;
esac
