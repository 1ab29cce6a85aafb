#!/usr/bin/env bash
# Installs every Debian package the studio needs to build, run and test. Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git ccache
    libfilament-dev libfilament-tools robin-map-dev libtsl-ordered-map-dev
    libimgui-dev libsdl2-dev libgtk-3-dev
    libcurl4-openssl-dev libcpp-httplib-dev libssl-dev openssl curl
    libfreetype-dev libtinyxml2-dev librsvg2-dev libcairo2-dev libstb-dev
    libhdf5-dev libsqlite3-dev libproj-dev proj-data proj-bin libgeos-dev geos-bin libshp-dev libpolyclipping-dev
    gdal-bin
    libtinygltf-dev libdraco-dev libassimp-dev assimp-testmodels
    nlohmann-json3-dev libfmt-dev zlib1g-dev libbz2-dev nettle-dev
    libgtest-dev libgmock-dev libbenchmark-dev libboost-graph-dev libglm-dev
    python3-mapbox-earcut python3-networkx python3-shapely
    pcl-tools libpcl-dev liblzf-dev
    gdal-bin python3-h5py hdf5-tools
    xvfb xauth x11-utils xdotool imagemagick libgl1-mesa-dri libglx-mesa0 openbox
    fonts-noto-core fonts-dejavu-core fonts-roboto-unhinted fonts-noto-cjk fonts-material-design-icons-iconfont
    python3-cairo python3-fonttools python3-xlib
    adwaita-icon-theme librsvg2-bin pngcheck
    unicode-data jq locales
    ffmpeg icu-devtools
    clang libclang-rt-14-dev
    mold
    libsecret-1-dev gnome-keyring dbus-daemon sqlite3
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

# The number tests also run under a German locale (decimal comma) to show that the editor's numbers keep a dot.
ensure_test_locale() {
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && command -v localedef >/dev/null 2>&1; then
        $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "install-deps: could not make the de_DE.UTF-8 locale" >&2
    fi
}

# The icon font and the glTF validator come from the npm registry. Debian's npm brings Debian's nodejs, which would
# replace a Node.js of another vendor's, so it is asked for only where there is no Node.js at all.
if ! command -v npm >/dev/null 2>&1; then
    if command -v node >/dev/null 2>&1; then
        echo "install-deps: $(command -v node) has no npm beside it: install npm for that Node.js, or remove it so" \
            "that Debian's nodejs and npm can be installed" >&2
        exit 1
    fi
    packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all ${#packages[@]} packages are installed"
    ensure_test_locale
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_test_locale
