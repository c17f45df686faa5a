# Shared by the set-up and test commands. Sourced, not run.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# lv2-dev: the headers the LV2 test host is built with, and the vocabulary lv2_validate reads.
# help2man: the tool's manual page, made from its --help. libebur128-dev: the loudness meter
# takes are levelled with. libfontconfig-dev, libfreetype-dev: the system fonts that draw the
# characters the embedded faces lack.
build_packages=(build-essential cmake ninja-build pkg-config ccache git juce-modules-source
                libflac-dev libvorbis-dev libogg-dev googletest libgtest-dev libbenchmark-dev lv2-dev
                help2man libebur128-dev libfontconfig-dev libfreetype-dev)
# The host tests play the plug-in in Ardour and jalv and read the LV2 bundle with the lilv, sord
# and serd tools; lintian checks the Debian package. ffmpeg, sox and flac read the tool's takes
# as other programs do: their loudness, and the comments each format carries. The DejaVu and
# VL Gothic fonts hold the Cyrillic, symbols and Japanese the window tests draw.
test_packages=(xvfb xauth matchbox-window-manager ardour lilv-utils sordi serdi jalv jackd2 clang-format
               lintian ffmpeg sox flac fonts-dejavu-core fonts-vlgothic)
demo_packages=(sonic-pi-samples)
# The sound model learns from the drums of the first four (scripts/train-sound-model.py) and is
# measured on the Hydrogen kits of the last two (scripts/measure-sound-model.py), never trained on.
sound_model_packages=(sonic-pi-samples lmms-common exadrums avldrums.lv2-soundfont hydrogen-drumkits hydrogen-data)

# The six embedded faces live outside the repository; CMake reads them from this folder.
font_dir=${VOKRA_FONT_DIR:-$HOME/.cache/vokra/fonts}
plex_mono_package=@ibm/plex-mono@2.5.0

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs only what is missing, so a second run is quick and needs no network.
install_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Fails, naming the files, when a source file differs from what the root .clang-format makes of it.
check_format() {
    (cd "$repo" && git ls-files -z -- 'source/*.cpp' 'source/*.h' 'tests/*.cpp' 'tests/*.h' \
        'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' 'tools/*.h' | xargs -0 clang-format --dry-run --Werror)
}

# ccache keys on paths relative to the checkout, so every clone shares one cache.
export CCACHE_BASEDIR=$repo

# build <folder> <build type> <extra cmake arguments> [targets...]
build() {
    local folder=$1 type=$2 extra=$3
    shift 3
    cmake -S "$repo" -B "$repo/$folder" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
        -DVOKRA_FONT_DIR="$font_dir" $extra >/dev/null
    cmake --build "$repo/$folder" ${1:+--target "$@"}
}

# Fills $font_dir with the four display weights and the two monospaced weights, fetching only
# what is missing. A face that cannot be had leaves a warning, never a failed build: the plug-in
# then falls back to fonts found by name.
fetch_fonts() {
    mkdir -p "$font_dir"
    fetch_display_fonts || echo "warning: display fonts missing from $font_dir" >&2
    fetch_mono_fonts || echo "warning: monospaced fonts missing from $font_dir" >&2
}

fetch_display_fonts() {
    local weight missing=()
    for weight in Regular Bold ExtraBold Black; do
        [ -s "$font_dir/LeagueSpartan-$weight.otf" ] || missing+=("$weight")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    install_packages fonts-league-spartan
    for weight in "${missing[@]}"; do
        cp "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-$weight.otf" "$font_dir/"
    done
}

# The package ships WOFF only; scripts/woff-to-sfnt.js restores the TrueType files.
fetch_mono_fonts() {
    local weight missing=()
    for weight in Regular Medium; do
        [ -s "$font_dir/IBMPlexMono-$weight.ttf" ] || missing+=("$weight")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    command -v npm >/dev/null || install_packages npm
    local archive
    archive=$(ls "$font_dir"/ibm-plex-mono-*.tgz 2>/dev/null | head -n 1)
    if [ -z "$archive" ]; then
        archive=$font_dir/$(cd "$font_dir" && npm pack --silent "$plex_mono_package" | tail -n 1) || return 1
    fi
    local unpacked
    unpacked=$(mktemp -d)
    for weight in "${missing[@]}"; do
        tar -xzf "$archive" -C "$unpacked" "package/fonts/complete/woff/IBMPlexMono-$weight.woff" &&
            node "$repo/scripts/woff-to-sfnt.js" "$unpacked/package/fonts/complete/woff/IBMPlexMono-$weight.woff" \
                "$font_dir/IBMPlexMono-$weight.ttf" || { rm -rf "$unpacked"; return 1; }
    done
    rm -rf "$unpacked"
}
