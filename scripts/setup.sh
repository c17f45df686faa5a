#!/usr/bin/env bash
# Installs what is missing, builds the Release plug-in and the command-line tool, installs the
# VST3 bundle into ~/.vst3 and the LV2 bundle into ~/.lv2, and makes a handful of layered
# one-shots from a real drum kit.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

install_packages "${build_packages[@]}" "${demo_packages[@]}"
fetch_fonts
build build Release "" vokra_core_VST3 vokra_core_LV2 vokra_core_Standalone vokra_cli

artefacts=$repo/build/vokra_core_artefacts/Release
install_bundle() {
    local bundle=$1 folder=$2
    mkdir -p "$folder"
    rm -rf "$folder/$(basename "$bundle")"
    cp -r "$bundle" "$folder/"
    echo "Installed: $folder/$(basename "$bundle")"
}
install_bundle "$artefacts/VST3/vokra.vst3" "$HOME/.vst3"
install_bundle "$artefacts/LV2/vokra.lv2" "$HOME/.lv2"

echo "The stand-alone instrument: $artefacts/Standalone/vokra"

demo=${VOKRA_DEMO_FOLDER:-$HOME/VOKRA EXPORTS/demo}
mkdir -p "$demo"
echo "Rendering layered kicks from the sonic-pi drum kit into $demo:"
"$repo/build/vokra" render --slot /usr/share/sonic-pi/samples --type Kick --count 5 \
    --randomize knobs,bands --intensity 20 --out "$demo"
