# Sourced by the Ardour scripts: a throw-away home and session folder for one
# headless Ardour run, removed on exit. Sets $scratch and exports what the Lua
# scripts read. Arguments: the LV2 bundle's folder and the plug-in's URI.
ardour_scratch_home() {
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    # An update check that ran just now, so the plug-in does not reach for the network.
    mkdir -p "$scratch/.config/SOLVAR grain stretch"
    printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<VoskSettings lastUpdateCheck="%s000"/>\r\n' "$(date +%s)" \
        > "$scratch/.config/SOLVAR grain stretch/settings.xml"
    export HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" LV2_PATH="$1" \
        SOLVAR_SESSION="$scratch/session" SOLVAR_LV2_URI="$2"
}
