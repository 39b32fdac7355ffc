#!/usr/bin/env bash
# Runs an Ardour Lua script headless with a throw-away home and session folder.
set -euo pipefail
script="$1"
bundle_dir="$2"
uri="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# An update check that ran just now, so the plug-in does not reach for the network.
mkdir -p "$scratch/.config/SOLVAR grain stretch"
printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<VoskSettings lastUpdateCheck="%s000"/>\r\n' "$(date +%s)" \
    > "$scratch/.config/SOLVAR grain stretch/settings.xml"
HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" LV2_PATH="$bundle_dir" \
    SOLVAR_SESSION="$scratch/session" SOLVAR_LV2_URI="$uri" \
    timeout 120 ardour7-lua "$script"
