#!/usr/bin/env bash
# Applies a factory preset through headless Ardour's preset list and prints
# the values and the preset the saved state holds.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bundle_dir="$1"
uri="$2"
source "$(dirname "${BASH_SOURCE[0]}")/home.sh"
ardour_scratch_home "$bundle_dir" "$uri"

timeout 120 ardour7-lua "$here/preset.lua"
last="$(ls -d "$scratch"/session/plugins/*/state* | sort -V | tail -1)"
state="$(python3 "$here/state_string.py" show "$last/state.ttl")"
echo "preset: $(grep -a -o 'presetName="[^"]*"' <<< "$state")"
echo "values: $(grep -a -o 'id="\(freeze\|grain\|outGain\|reverb\|spaceOn\)" value="[^"]*"' <<< "$state" | tr '\n' ' ')"
