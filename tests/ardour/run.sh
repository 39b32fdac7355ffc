#!/usr/bin/env bash
# Runs an Ardour Lua script headless with a throw-away home and session folder.
set -euo pipefail
script="$1"
bundle_dir="$2"
uri="$3"
source "$(dirname "${BASH_SOURCE[0]}")/home.sh"
ardour_scratch_home "$bundle_dir" "$uri"
timeout 120 ardour7-lua "$script"
