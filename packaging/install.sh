#!/bin/sh
# Installs SOLVAR grain stretch from this folder, for this user or for every
# user of the machine, and takes it away again.
#
#   ./install.sh               for this user: ~/.vst3, ~/.lv2, ~/.local/bin, ~/.local/share
#   ./install.sh --system      for every user, under /usr/local (as root)
#   ./install.sh --uninstall   removes what the same kind of install put there
#
# An install writes a list of what it made; --uninstall removes exactly those
# files, and the folders it made once they are empty.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
system=0
uninstall=0
for arg in "$@"; do
    case "$arg" in
        --system) system=1 ;;
        --uninstall) uninstall=1 ;;
        -h | --help)
            sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
            exit 0
            ;;
        *)
            echo "install.sh: unknown option '$arg' (see --help)" >&2
            exit 2
            ;;
    esac
done

if [ "$system" = 1 ]; then
    vst3_dir=/usr/local/lib/vst3
    lv2_dir=/usr/local/lib/lv2
    bin_dir=/usr/local/bin
    share_dir=/usr/local/share
    man_dir=/usr/local/share/man
else
    : "${HOME:?HOME is not set}"
    vst3_dir="$HOME/.vst3"
    lv2_dir="$HOME/.lv2"
    bin_dir="$HOME/.local/bin"
    share_dir="${XDG_DATA_HOME:-$HOME/.local/share}"
    man_dir="$share_dir/man"
fi
record_dir="$share_dir/solvar-grain-stretch"
record="$record_dir/installed"

remove_recorded() {
    # Files first (the list among them), then the folders that were made,
    # deepest first.
    list=$(cat "$record")
    printf '%s\n' "$list" | grep '^f ' | cut -c3- | while IFS= read -r path; do
        rm -f "$path"
    done
    printf '%s\n' "$list" | grep '^d ' | cut -c3- | sort -r | while IFS= read -r path; do
        rmdir "$path" 2>/dev/null || true
    done
}

if [ "$uninstall" = 1 ]; then
    if [ ! -f "$record" ]; then
        echo "install.sh: nothing installed here ($record not found)" >&2
        exit 1
    fi
    remove_recorded
    echo "SOLVAR grain stretch is removed."
    exit 0
fi

# A reinstall replaces the last one cleanly.
if [ -f "$record" ]; then
    remove_recorded
fi

made=$(mktemp)
trap 'rm -f "$made"' EXIT

# Makes a folder and each missing parent, noting the ones it made.
make_dir() {
    missing=""
    d="$1"
    while [ ! -d "$d" ]; do
        missing="$d
$missing"
        d=$(dirname "$d")
    done
    mkdir -p "$1"
    printf '%s' "$missing" | while IFS= read -r m; do
        [ -n "$m" ] && printf 'd %s\n' "$m" >>"$made"
    done
    return 0
}

# Copies a file or a whole bundle folder, noting every file and folder made.
place() {
    source="$1"
    target_dir="$2"
    mode="$3"
    make_dir "$target_dir"
    name=$(basename "$source")
    if [ -d "$source" ]; then
        rm -rf "${target_dir:?}/${name:?}"
        cp -R "$source" "$target_dir/"
        (cd "$target_dir" && find "$name" -type d) | while IFS= read -r p; do printf 'd %s\n' "$target_dir/$p"; done >>"$made"
        (cd "$target_dir" && find "$name" ! -type d) | while IFS= read -r p; do printf 'f %s\n' "$target_dir/$p"; done >>"$made"
    else
        install -m "$mode" "$source" "$target_dir/$name"
        printf 'f %s\n' "$target_dir/$name" >>"$made"
    fi
}

place "$here/vst3/SOLVAR grain stretch.vst3" "$vst3_dir" 755
place "$here/lv2/SOLVAR grain stretch.lv2" "$lv2_dir" 755
place "$here/bin/solvar-grain-stretch" "$bin_dir" 755
place "$here/bin/solvar-render" "$bin_dir" 755
place "$here/share/applications/solvar-grain-stretch.desktop" "$share_dir/applications" 644
place "$here/share/icons/hicolor/scalable/apps/solvar-grain-stretch.svg" "$share_dir/icons/hicolor/scalable/apps" 644
place "$here/share/man/man1/solvar-render.1.gz" "$man_dir/man1" 644
place "$here/share/man/man1/solvar-grain-stretch.1.gz" "$man_dir/man1" 644
place "$here/share/doc/solvar-grain-stretch" "$share_dir/doc" 644

# The desktop entry runs the Standalone from where it now is.
desktop="$share_dir/applications/solvar-grain-stretch.desktop"
sed "s|^Exec=.*|Exec=\"$bin_dir/solvar-grain-stretch\"|" "$desktop" >"$desktop.new"
mv "$desktop.new" "$desktop"

make_dir "$record_dir"
printf 'f %s\n' "$record" >>"$made"
cp "$made" "$record"

echo "SOLVAR grain stretch is installed:"
echo "  VST3        $vst3_dir/SOLVAR grain stretch.vst3"
echo "  LV2         $lv2_dir/SOLVAR grain stretch.lv2"
echo "  Standalone  $bin_dir/solvar-grain-stretch"
echo "  Renderer    $bin_dir/solvar-render (man solvar-render)"
echo "Rescan plug-ins in your DAW to find it. To remove it: $0 --uninstall$([ "$system" = 1 ] && echo ' --system')"
