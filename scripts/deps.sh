#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the app need, if any is missing.
#   scripts/deps.sh          # the desktop build, its tests and the service
#   scripts/deps.sh --web    # and the browser build's (emscripten, chromium, ffmpeg for the clips, node)
set -euo pipefail

PACKAGES=(
  build-essential clang clang-format libclang-rt-14-dev llvm cmake ninja-build pkg-config git
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libfreetype-dev libthai-dev libthai-data libharfbuzz-dev
  libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev libboost-dev libssl-dev libpq-dev postgresql libsqlite3-dev libicu-dev
  libpugixml-dev libnotify-dev libcairo2-dev libpango1.0-dev libpng-dev libjpeg-dev zlib1g-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  fonts-tlwg-waree-ttf fonts-tlwg-loma-ttf fonts-tlwg-kinnari-ttf fonts-symbola hunspell-th wrk
  libgtest-dev libgmock-dev libbenchmark-dev
  libgl1-mesa-dri libegl1 libgles2 libegl-mesa0
  curl time
)

if [ "${1:-}" = "--web" ]; then
  PACKAGES+=(emscripten chromium ffmpeg dpkg-dev libthai-data)
  # node and npm may come from elsewhere than Debian (emscripten needs a node either way).
  command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs)
  command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
