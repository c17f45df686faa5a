#!/usr/bin/env bash
# Installs what is missing, builds the Release plug-in, installs the VST3 bundle into ~/.vst3
# and starts the instrument.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

install_packages "${build_packages[@]}"
fetch_fonts
build build Release "" vokra_core_VST3 vokra_core_Standalone

artefacts=$repo/build/vokra_core_artefacts/Release
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/vokra.vst3"
cp -r "$artefacts/VST3/vokra.vst3" "$HOME/.vst3/"
echo "Installed the VST3 plug-in: $HOME/.vst3/vokra.vst3"

if [ -n "${DISPLAY:-}" ]; then
    exec "$artefacts/Standalone/vokra"
else
    echo "No display: load $HOME/.vst3/vokra.vst3 in your host, or run $artefacts/Standalone/vokra on a desktop."
fi
