#!/usr/bin/env bash
# Installs, with apt, whatever the game and its tests need that this Debian machine lacks.
# Quiet and quick when everything is already there; safe to run again at any time.
set -euo pipefail

packages=(
    g++ cmake make pkg-config
    libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libfontconfig-dev
    fonts-wqy-microhei
    libgtest-dev libbenchmark-dev
    xvfb xdotool x11-apps imagemagick python3
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: these packages are missing, and installing them needs root: ${missing[*]}" >&2
    exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
