#!/usr/bin/env bash
# Saves a session with the LV2 build, gives its saved state non-default
# values, reopens the session in headless Ardour, rolls, saves again, and
# prints the values the reopened instance was running with.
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

timeout 120 ardour7-lua "$here/create.lua"
first="$(ls -d "$scratch"/session/plugins/*/state* | sort -V | tail -1)"
python3 "$here/state_string.py" set "$first/state.ttl" stretch=8.0 grain=50.0 mix=40.0 fxOrder=3.0
timeout 120 ardour7-lua "$here/reopen.lua"
last="$(ls -d "$scratch"/session/plugins/*/state* | sort -V | tail -1)"
echo "saved after reopening: $(basename "$last")"
python3 "$here/state_string.py" show "$last/state.ttl" \
    | grep -a -o 'id="\(stretch\|grain\|mix\|fxOrder\)" value="[^"]*"' | tr '\n' ' '
echo
