#!/usr/bin/env bash
# Installs, with apt, what this Debian machine lacks. Without an option: what building and
# playing the game needs. --test: also what the tests, the benchmark and the install check need.
# --assets: what scripts/make-assets.sh needs. Quiet and quick when everything is already there;
# safe to run again at any time. Run as a normal user it asks sudo for the installation only.
set -euo pipefail

packages=(
    g++ cmake make pkg-config
    libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libfontconfig-dev libx11-dev
    libqrencode-dev
    fonts-wqy-microhei
    nlohmann-json3-dev rapidjson-dev libboost-dev libssl-dev libpq-dev
    node-typescript esbuild gzip
)
case "${1:-}" in
    "") ;;
    --test)
        packages+=(libgtest-dev xvfb xdotool x11-apps x11-utils jwm imagemagick python3 nginx-light openssl
                   desktop-file-utils appstream dpkg-dev file shellcheck libzbar-dev zbar-tools
                   chromium chromium-driver python3-selenium postgresql haproxy) ;;
    --assets)
        packages+=(python3-pil sox vorbis-tools librsvg2-bin)
        # npm may come with a Node.js installed from elsewhere; Debian's is needed only without one.
        command -v npm >/dev/null || packages+=(npm) ;;
    *)
        echo "install-deps: unknown option $1 (use --test or --assets)" >&2
        exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "install-deps: these packages are missing, and installing them needs root: ${missing[*]}" >&2
        exit 1
    fi
    as_root=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
