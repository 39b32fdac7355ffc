#!/usr/bin/env bash
# Applies a factory preset through headless Ardour's preset list and prints
# the values and the preset the saved state holds.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bundle_dir="$1"
uri="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/.config/SOLVAR grain stretch"
printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<VoskSettings lastUpdateCheck="%s000"/>\r\n' "$(date +%s)" \
    > "$scratch/.config/SOLVAR grain stretch/settings.xml"
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" LV2_PATH="$bundle_dir" \
    SOLVAR_SESSION="$scratch/session" SOLVAR_LV2_URI="$uri"

timeout 120 ardour7-lua "$here/preset.lua"
last="$(ls -d "$scratch"/session/plugins/*/state* | sort -V | tail -1)"
state="$(python3 "$here/state_string.py" show "$last/state.ttl")"
echo "preset: $(grep -a -o 'presetName="[^"]*"' <<< "$state")"
echo "values: $(grep -a -o 'id="\(freeze\|grain\|outGain\|reverb\|spaceOn\)" value="[^"]*"' <<< "$state" | tr '\n' ' ')"
