#!/usr/bin/env bash
# Builds a release from the committed tree and writes into dist/:
#   solvar-grain-stretch_<version>_amd64.deb
#   solvar-grain-stretch-<version>-linux-x86_64.tar.gz (with install.sh)
#   SHA256SUMS
# then checks them: portable binaries (readelf, nm, ldd, a run on the x86-64
# baseline processor), lintian, the tarball's install and uninstall leaving
# nothing behind, and the package on a clean Debian 12 root where apt pulls
# its dependencies and a host loads and runs the installed plug-ins.
#
#   --build DIR      package an existing Release build instead of building
#                    the committed tree afresh (what CI does)
#   --no-clean-root  skip the clean Debian 12 root (it downloads packages)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$SOLVAR_ROOT/scripts/release-lib.sh"

build=""
clean_root=1
while [ $# -gt 0 ]; do
    case "$1" in
        --build)
            build="$(cd "$2" && pwd)"
            shift 2
            ;;
        --no-clean-root)
            clean_root=0
            shift
            ;;
        *)
            echo "release.sh: unknown option '$1'" >&2
            exit 2
            ;;
    esac
done

solvar_install_packages "${SOLVAR_BUILD_PACKAGES[@]}" "${SOLVAR_RELEASE_PACKAGES[@]}"

if [ -z "$build" ]; then
    echo "== Release build of the committed tree"
    if [ -n "$(git -C "$SOLVAR_ROOT" status --porcelain --untracked-files=no)" ]; then
        echo "release.sh: the work tree has uncommitted changes; a release builds what is committed" >&2
        git -C "$SOLVAR_ROOT" status --short --untracked-files=no >&2
        exit 1
    fi
    tree="$SOLVAR_ROOT/build/release-tree"
    rm -rf "$tree"
    mkdir -p "$tree/src"
    git -C "$SOLVAR_ROOT" archive --format=tar HEAD | tar -x -C "$tree/src"
    build="$tree/build"
    # The tests are configured for the host check on the clean root; only
    # that one test program is built.
    cmake -S "$tree/src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVAR_BENCHMARKS=OFF
fi
cmake --build "$build" --parallel "$(nproc)" --target SolvarCode_VST3 SolvarCode_LV2 SolvarCode_Standalone \
    solvar-render solvar-render-manpage SolvarPluginBinaryTests

version="$(release_version "$build")"
dist="$SOLVAR_ROOT/dist"
work="$SOLVAR_ROOT/build/release-stage"
rm -rf "$dist" "$work"
mkdir -p "$dist" "$work"
echo "== Packaging SOLVAR grain stretch $version"

echo "-- Portable binaries"
release_check_portable "$build"

deb="$dist/solvar-grain-stretch_${version}_amd64.deb"
release_make_deb "$build" "$version" "$work/deb" "$deb"
tarball="$dist/solvar-grain-stretch-${version}-linux-x86_64.tar.gz"
release_make_tarball "$build" "$version" "$work/tar" "$tarball"
(cd "$dist" && sha256sum "$(basename "$deb")" "$(basename "$tarball")" >SHA256SUMS)

echo "-- lintian"
release_lintian "$deb"

echo "-- The tarball's install.sh for a user, and --uninstall"
release_check_tarball_install "$tarball" "$version"

if [ "$clean_root" = 1 ]; then
    echo "-- A clean Debian 12 root"
    release_check_clean_root "$deb" "$tarball" "$version" "$build"
fi

echo
echo "Written to $dist:"
(cd "$dist" && ls -l && cat SHA256SUMS)
dpkg-deb --field "$deb" Version Installed-Size Depends Recommends
