#!/usr/bin/env bash
# Installs, with apt, what this Debian machine lacks. Without an option: what building and
# playing the game needs. --test: also what the tests, the benchmark and the install check need.
# --assets: what scripts/make-assets.sh needs. --test also installs the page's formatter from npm,
# pinned in web/package-lock.json, into web/node_modules (npm ci; only when it is missing).
# Quiet and quick when everything is already there; safe to run again at any time. Run as a
# normal user it asks sudo for the installation only.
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
                   chromium chromium-driver python3-selenium postgresql haproxy)
        command -v npm >/dev/null || packages+=(npm) ;;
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
# The page's formatter (Debian packages none for TypeScript): the locked version, once.
web_tools() {
    [ "${1:-}" = --test ] || return 0
    local web
    web="$(cd "$(dirname "$0")/.." && pwd)/web"
    [ -f "$web/node_modules/prettier/package.json" ] && return 0
    echo "install-deps: installing the page's formatter (npm ci in web/)"
    (cd "$web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
}
if [ ${#missing[@]} -eq 0 ]; then
    web_tools "${1:-}"
    exit 0
fi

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
web_tools "${1:-}"
