#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with.
# Idempotent: does nothing when all packages are already present.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config lld
    qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-svg-dev qt6-httpserver-dev
    qcoro-qt6-dev
    nlohmann-json3-dev
    libsqlitecpp-dev libsqlite3-dev
    libsdl2-mixer-dev
    qtkeychain-qt6-dev
    fonts-material-design-icons-iconfont fonts-noto-color-emoji fonts-dejavu-core
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
# Debian's npm installs the icon set below; a machine whose node already brings an npm of its
# own keeps it (Debian's package would conflict with that node).
if ! command -v npm >/dev/null 2>&1; then
    missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        SUDO="sudo"
    fi
    echo "Installing: ${missing[*]}"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The game icon set the card art generator paints its silhouettes from (build time only), at the
# version pinned in tools/art_gen/package-lock.json, into tools/art_gen/node_modules (ignored by
# git). It is data: no install scripts run. Installed again only when the pinned version changes.
ICONS=tools/art_gen/node_modules/@iconify-json/game-icons
PINNED=$(sed -n '/"node_modules\/@iconify-json\/game-icons"/,/}/s/.*"version": "\([^"]*\)".*/\1/p' tools/art_gen/package-lock.json)
if ! grep -qs "\"version\": \"$PINNED\"" "$ICONS/package.json"; then
    echo "Installing the game icon set $PINNED with npm"
    npm ci --prefix tools/art_gen --ignore-scripts --no-audit --no-fund
fi
