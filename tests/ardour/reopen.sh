#!/usr/bin/env bash
# Saves a session with the LV2 build, gives its saved state non-default
# values, reopens the session in headless Ardour, rolls, saves again, and
# prints the values the reopened instance was running with.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bundle_dir="$1"
uri="$2"
source "$(dirname "${BASH_SOURCE[0]}")/home.sh"
ardour_scratch_home "$bundle_dir" "$uri"

timeout 120 ardour7-lua "$here/create.lua"
first="$(ls -d "$scratch"/session/plugins/*/state* | sort -V | tail -1)"
python3 "$here/state_string.py" set "$first/state.ttl" stretch=8.0 grain=50.0 mix=40.0 fxOrder=3.0
timeout 120 ardour7-lua "$here/reopen.lua"
last="$(ls -d "$scratch"/session/plugins/*/state* | sort -V | tail -1)"
echo "saved after reopening: $(basename "$last")"
python3 "$here/state_string.py" show "$last/state.ttl" \
    | grep -a -o 'id="\(stretch\|grain\|mix\|fxOrder\)" value="[^"]*"' | tr '\n' ' '
echo
