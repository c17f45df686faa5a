#!/usr/bin/env bash
# Builds the Release plug-ins, the stand-alone instrument and the command-line tool in build/ (a
# build that is up to date, such as the test command's, is reused as it is) and makes from it,
# with CPack, the Debian package vokra_<version>_<arch>.deb and the portable archive
# vokra-<version>-linux-<machine>.tar.gz in build/packages/.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

install_packages "${build_packages[@]}"
fetch_fonts
build build Release "" vokra_core_VST3 vokra_core_LV2 vokra_core_Standalone vokra_cli vokra_package_documents
(cd "$repo/build" && cpack --config CPackConfig.cmake >cpack.log) || { cat "$repo/build/cpack.log" >&2; exit 1; }
sed -n 's/^CPack: - package: /Made: /p' "$repo/build/cpack.log"
