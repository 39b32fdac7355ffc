#!/usr/bin/env bash
# Renders the README's picture of the editor (READY, grains playing, Medium
# size) with the gallery tool on a virtual display and writes docs/editor.png,
# reduced to a small palette.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

solvar_install_packages "${SOLVAR_BUILD_PACKAGES[@]}" "${SOLVAR_TEST_PACKAGES[@]}" pngquant
build="${1:-$SOLVAR_ROOT/build/tests}"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$SOLVAR_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)" --target solvar-ui-gallery

pictures="$(mktemp -d)"
trap 'rm -rf "$pictures"' EXIT
HOME="$pictures" xvfb-run -a -s "-screen 0 1600x1200x24" "$build/solvar-ui-gallery" "$pictures/gallery" >/dev/null
mkdir -p "$SOLVAR_ROOT/docs"
pngquant --force --strip --speed 1 --quality 70-95 --output "$SOLVAR_ROOT/docs/editor.png" \
    "$pictures/gallery/panel-ready-medium.png"
echo "docs/editor.png: $(du -h "$SOLVAR_ROOT/docs/editor.png" | cut -f1)"
