#!/usr/bin/env bash
# Runs an Ardour Lua script headless with a throw-away home and session folder.
set -euo pipefail
script="$1"
bundle_dir="$2"
uri="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" LV2_PATH="$bundle_dir" \
    SOLVAR_SESSION="$scratch/session" SOLVAR_LV2_URI="$uri" \
    timeout 120 ardour7-lua "$script"
