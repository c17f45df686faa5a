# Shared by the set-up and test commands. Sourced, not run.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

build_packages=(build-essential cmake ninja-build pkg-config ccache git juce-modules-source
                libflac-dev libvorbis-dev libogg-dev googletest libgtest-dev libbenchmark-dev)
test_packages=(xvfb xauth matchbox-window-manager ardour)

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

# ccache keys on paths relative to the checkout, so every clone shares one cache.
export CCACHE_BASEDIR=$repo

# build <folder> <build type> <extra cmake arguments> [targets...]
build() {
    local folder=$1 type=$2 extra=$3
    shift 3
    cmake -S "$repo" -B "$repo/$folder" -G Ninja -DCMAKE_BUILD_TYPE="$type" $extra >/dev/null
    cmake --build "$repo/$folder" ${1:+--target "$@"}
}
