#!/usr/bin/env bash
# Builds SOLVAR grain stretch, installs the plug-ins and the offline renderer
# for this user, and renders the demo loop through the real processor.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

solvar_install_packages "${SOLVAR_BUILD_PACKAGES[@]}"
build="$SOLVAR_ROOT/build/release"
solvar_build "$build" -DSOLVAR_TESTS=OFF -DSOLVAR_BENCHMARKS=OFF

artefacts="$build/SolvarCode_artefacts/Release"
vst3_dir="$HOME/.vst3"
lv2_dir="$HOME/.lv2"
bin_dir="$HOME/.local/bin"
man_dir="$HOME/.local/share/man/man1"
mkdir -p "$vst3_dir" "$lv2_dir" "$bin_dir" "$man_dir"

rm -rf "$vst3_dir/SOLVAR grain stretch.vst3" "$lv2_dir/SOLVAR grain stretch.lv2"
cp -R "$artefacts/VST3/SOLVAR grain stretch.vst3" "$vst3_dir/"
cp -R "$artefacts/LV2/SOLVAR grain stretch.lv2" "$lv2_dir/"
install -m 755 "$artefacts/Standalone/SOLVAR grain stretch" "$bin_dir/solvar-grain-stretch"
install -m 755 "$build/solvar-render" "$bin_dir/solvar-render"
install -m 644 "$build/solvar-render.1" "$man_dir/solvar-render.1"

echo
echo "SOLVAR grain stretch is installed:"
echo "  VST3        $vst3_dir/SOLVAR grain stretch.vst3"
echo "  LV2         $lv2_dir/SOLVAR grain stretch.lv2"
echo "  Standalone  $bin_dir/solvar-grain-stretch"
echo "  Renderer    $bin_dir/solvar-render (solvar-render --help, man solvar-render)"
echo "Rescan plug-ins in your DAW to find it."
echo

demo="$SOLVAR_ROOT/solvar-demo.wav"
echo "Rendering the demo loop (4 bars captured at 120 BPM, stretched 4x):"
"$bin_dir/solvar-render" -o "$demo"
echo "Listen: $demo"
