# shellcheck shell=bash
# The steps of scripts/release.sh. Source it after common.sh; it defines
# functions only.

# shellcheck disable=SC2034 # used by release.sh
SOLVAR_RELEASE_PACKAGES=(dpkg-dev binutils lintian mmdebstrap qemu-user file man-db groff-base)
SOLVAR_PACKAGE=solvar-grain-stretch
SOLVAR_VST3_NAME="SOLVAR grain stretch.vst3"
SOLVAR_LV2_NAME="SOLVAR grain stretch.lv2"

# Libraries the framework opens at run time rather than links, that the
# plug-ins work without: JACK is one more audio system for the Standalone.
SOLVAR_OPTIONAL_LIBRARIES=(libjack.so.0)

release_fail() {
    echo "release: $*" >&2
    exit 1
}

# A value of the build's CMake cache.
release_cache() {
    sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" | head -n 1
}

release_version() {
    release_cache "$1" CMAKE_PROJECT_VERSION
}

release_artefacts() {
    echo "$1/SolvarCode_artefacts/Release"
}

# The time of the last commit: the files' dates and the changelog's, so the
# same commit gives the same package.
release_epoch() {
    git -C "$SOLVAR_ROOT" log -1 --format=%ct 2>/dev/null || date +%s
}

# The ELF files of an installed tree (bundles' shared objects and programs).
release_elf_files() {
    find "$1" -type f -print0 | while IFS= read -r -d '' f; do
        if [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ]; then
            printf '%s\0' "$f"
        fi
    done
}

# Lays the installed files out under ROOT as the package installs them
# (ROOT/usr/...), stripped, with the copyright file and the changelog.
release_stage() {
    local build="$1" version="$2" root="$3"
    local artefacts
    artefacts="$(release_artefacts "$build")"
    local doc="$root/usr/share/doc/$SOLVAR_PACKAGE"
    mkdir -p "$root/usr/lib/vst3" "$root/usr/lib/lv2" "$root/usr/bin" "$root/usr/share/applications" \
        "$root/usr/share/icons/hicolor/scalable/apps" "$root/usr/share/man/man1" "$doc"

    cp -R "$artefacts/VST3/$SOLVAR_VST3_NAME" "$root/usr/lib/vst3/"
    cp -R "$artefacts/LV2/$SOLVAR_LV2_NAME" "$root/usr/lib/lv2/"
    install -m 755 "$artefacts/Standalone/SOLVAR grain stretch" "$root/usr/bin/solvar-grain-stretch"
    install -m 755 "$build/solvar-render" "$root/usr/bin/solvar-render"
    install -m 644 "$SOLVAR_ROOT/packaging/solvar-grain-stretch.desktop" "$root/usr/share/applications/"
    install -m 644 "$SOLVAR_ROOT/packaging/solvar-grain-stretch.svg" "$root/usr/share/icons/hicolor/scalable/apps/"
    gzip -9n <"$build/solvar-render.1" >"$root/usr/share/man/man1/solvar-render.1.gz"
    gzip -9n <"$SOLVAR_ROOT/packaging/solvar-grain-stretch.1" >"$root/usr/share/man/man1/solvar-grain-stretch.1.gz"

    local maker mail website
    maker="$(release_cache "$build" SOLVAR_MAKER_NAME)"
    mail="$(release_cache "$build" SOLVAR_SUPPORT_MAIL)"
    website="$(release_cache "$build" SOLVAR_WEBSITE_URL)"
    {
        sed -e "s|@MAKER@|$maker|g" -e "s|@MAIL@|$mail|g" -e "s|@WEBSITE@|$website|g" \
            "$SOLVAR_ROOT/packaging/copyright"
        echo
        # The font's licence, as its own notice gives it.
        sed -n '/^License: OFL-1.1$/,/^$/p' "$SOLVAR_ROOT/assets/fonts/LICENSE-Inter.txt" | sed '${/^$/d}'
    } >"$doc/copyright"
    {
        echo "$SOLVAR_PACKAGE ($version) unstable; urgency=medium"
        echo
        echo "  * Release $version."
        echo
        echo " -- $maker <$mail>  $(date -R -u -d "@$(release_epoch)")"
    } | gzip -9n >"$doc/changelog.gz"

    release_elf_files "$root" | xargs -0 -r strip --strip-unneeded --remove-section=.comment --remove-section=.note
    find "$root" -type d -exec chmod 755 {} +
    find "$root" -type f -exec chmod 644 {} +
    chmod 755 "$root/usr/bin/"*
    find "$root" -exec touch -h -d "@$(release_epoch)" {} +
}

# The binaries run on any x86-64 processor the distributions support and
# carry FFTW inside, hidden: no -march, no FFTW in their dynamic symbols or
# needed libraries, every needed library found, and the renderer really
# running on an emulated plain x86-64 processor (no SSSE3, SSE4 or AVX).
release_check_portable() {
    local build="$1"
    local artefacts
    artefacts="$(release_artefacts "$build")"
    if grep -E -o -- '-m(arch|tune|avx[0-9a-z]*|fma|sse4[.0-9a-z]*|bmi[0-9]*)(=[a-z0-9-]+)?' \
        "$build/compile_commands.json" | sort -u | grep .; then
        release_fail "the build asks for a particular processor (above)"
    fi
    local files=("$artefacts/VST3/$SOLVAR_VST3_NAME/Contents/x86_64-linux/SOLVAR grain stretch.so"
        "$artefacts/LV2/$SOLVAR_LV2_NAME/libSOLVAR grain stretch.so"
        "$artefacts/Standalone/SOLVAR grain stretch" "$build/solvar-render")
    local f
    for f in "${files[@]}"; do
        [ -f "$f" ] || release_fail "missing $f"
        if readelf -d "$f" | grep -i 'NEEDED.*fftw'; then
            release_fail "$f needs a shared FFTW"
        fi
        if nm -D --defined-only "$f" | grep -i fftw; then
            release_fail "$f exports FFTW's symbols"
        fi
        if ! nm -D --undefined-only "$f" >/dev/null || nm -D --undefined-only "$f" | grep -i ' fftw'; then
            release_fail "$f takes FFTW's symbols from outside"
        fi
        if readelf -d "$f" | grep -E 'RPATH|RUNPATH'; then
            release_fail "$f carries a library search path"
        fi
        if ldd "$f" | grep 'not found'; then
            release_fail "$f needs a library that is not found"
        fi
        if ! readelf -h "$f" | grep -q 'Advanced Micro Devices X86-64'; then
            release_fail "$f is not an x86-64 binary"
        fi
    done
    echo "   no -march, FFTW inside and hidden, every needed library found: $(readelf -d "${files[0]}" |
        sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p' | tr '\n' ' ')"
    if command -v qemu-x86_64 >/dev/null; then
        local out
        out="$(mktemp -d)"
        # qemu64 is a plain x86-64 processor: SSE2 and SSE3, no SSSE3, SSE4 or AVX.
        HOME="$out" qemu-x86_64 -cpu qemu64 "$build/solvar-render" --quiet --tempo 400 --set bars=0 \
            --set trigger=1 --set spaceOn=1 --seconds 0.5 -o "$out/baseline.wav" ||
            release_fail "the renderer does not run on the x86-64 baseline processor"
        [ -s "$out/baseline.wav" ] || release_fail "the baseline run wrote nothing"
        rm -rf "$out"
        echo "   the renderer runs on the emulated x86-64 baseline processor (qemu64), reverb on"
    fi
}

# The Debian package that holds a library of this machine, by its soname.
release_package_of() {
    local path
    path="$(ldconfig -p | awk -v lib="$1" '$1 == lib && /x86-64/ { print $NF; exit }')"
    [ -n "$path" ] || return 0
    dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1
}

# Depends from dpkg-shlibdeps over every ELF file, plus the packages of the
# libraries the framework opens at run time (X11 for the editor and the
# Standalone), found by name in the binaries and looked up with dpkg -S.
# Prints two lines: Depends, then Recommends.
release_depends() {
    local root="$1" work="$2"
    mkdir -p "$work/debian"
    printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$SOLVAR_PACKAGE" "$SOLVAR_PACKAGE" >"$work/debian/control"
    local args=()
    local f
    while IFS= read -r -d '' f; do
        args+=("-e$f")
    done < <(release_elf_files "$root")
    local linked
    linked="$(cd "$work" && dpkg-shlibdeps -O "${args[@]}" 2>"$work/shlibdeps.log" | sed -n 's/^shlibs:Depends=//p')"
    [ -n "$linked" ] || {
        cat "$work/shlibdeps.log" >&2
        release_fail "dpkg-shlibdeps found no dependencies"
    }

    local needed opened=() recommended=()
    needed="$(release_elf_files "$root" | xargs -0 -n1 readelf -d | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p' | sort -u)"
    local lib package
    while IFS= read -r lib; do
        grep -qxF "$lib" <<<"$needed" && continue
        package="$(release_package_of "$lib")"
        if [ -z "$package" ]; then
            echo "   (opened at run time, not on this machine: $lib)" >&2
            continue
        fi
        if printf '%s\n' "${SOLVAR_OPTIONAL_LIBRARIES[@]}" | grep -qxF "$lib"; then
            recommended+=("$package")
        else
            opened+=("$package")
        fi
    done < <(release_elf_files "$root" | xargs -0 strings -a | grep -E -x 'lib[A-Za-z0-9_+-]+\.so\.[0-9]+' | sort -u)

    local depends="$linked"
    for package in $(printf '%s\n' "${opened[@]}" | sort -u); do
        grep -q -E "(^|, )$package( |,|$)" <<<"$depends" || depends="$depends, $package"
    done
    echo "$depends"
    printf '%s\n' "${recommended[@]}" | sort -u | paste -sd, | sed 's/,/, /g'
}

release_make_deb() {
    local build="$1" version="$2" work="$3" deb="$4"
    local root="$work/root"
    mkdir -p "$root"
    release_stage "$build" "$version" "$root"

    local deps depends recommends
    deps="$(release_depends "$root" "$work/shlibs")"
    depends="$(sed -n 1p <<<"$deps")"
    recommends="$(sed -n 2p <<<"$deps")"
    local maker mail website
    maker="$(release_cache "$build" SOLVAR_MAKER_NAME)"
    mail="$(release_cache "$build" SOLVAR_SUPPORT_MAIL)"
    website="$(release_cache "$build" SOLVAR_WEBSITE_URL)"
    mkdir -p "$root/DEBIAN"
    {
        echo "Package: $SOLVAR_PACKAGE"
        echo "Version: $version"
        echo "Architecture: amd64"
        echo "Maintainer: $maker <$mail>"
        echo "Installed-Size: $(du -k -s --apparent-size "$root/usr" | cut -f1)"
        echo "Depends: $depends"
        [ -z "$recommends" ] || echo "Recommends: $recommends"
        echo "Section: sound"
        echo "Priority: optional"
        echo "Homepage: $website"
        echo "Description: granular time-stretch audio effect (VST3, LV2, Standalone)"
        echo " SOLVAR grain stretch captures 2, 4, 8 or 16 bars of whatever reaches it,"
        echo " on the host's next bar line or at once, and plays the capture back"
        echo " stretched from 0.25x to 32x by a granular engine, through a reverb, a"
        echo " tempo-locked rhythmic gate and a tempo-synced delay."
        echo " ."
        echo " This package holds the VST3 and LV2 plug-ins, the Standalone application"
        echo " and solvar-render, which runs the effect over audio files without a DAW."
    } >"$root/DEBIAN/control"
    (cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
    chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
    SOURCE_DATE_EPOCH="$(release_epoch)" dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
    echo "   $(basename "$deb"): $(du -h "$deb" | cut -f1)"
    echo "   Depends: $depends"
    [ -z "$recommends" ] || echo "   Recommends: $recommends"
}

release_make_tarball() {
    local build="$1" version="$2" work="$3" tarball="$4"
    local name
    name="$(basename "$tarball" .tar.gz)"
    local root="$work/root" top="$work/$name"
    mkdir -p "$root" "$top"
    release_stage "$build" "$version" "$root"
    mv "$root/usr/lib/vst3" "$top/vst3"
    mv "$root/usr/lib/lv2" "$top/lv2"
    mv "$root/usr/bin" "$top/bin"
    mv "$root/usr/share" "$top/share"
    install -m 755 "$SOLVAR_ROOT/packaging/install.sh" "$top/install.sh"
    cat >"$top/README" <<EOF
SOLVAR grain stretch $version for Linux on x86-64

  ./install.sh               installs for this user: the VST3 into ~/.vst3, the LV2
                             into ~/.lv2, the Standalone and solvar-render into
                             ~/.local/bin, the menu entry, icon and manual pages
                             into ~/.local/share
  sudo ./install.sh --system installs for every user under /usr/local
  ./install.sh --uninstall   removes it again (add --system for a system install)

Licence: GPL version 3; see share/doc/$SOLVAR_PACKAGE/copyright.
EOF
    find "$top" -exec touch -h -d "@$(release_epoch)" {} +
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$(release_epoch)" -C "$work" -cf - "$name" |
        gzip -9n >"$tarball"
    echo "   $(basename "$tarball"): $(du -h "$tarball" | cut -f1)"
}

release_lintian() {
    local deb="$1" out rc=0
    out="$(lintian --fail-on error --display-info --show-overrides "$deb" 2>&1)" || rc=$?
    out="$(grep -v 'running with root privileges' <<<"$out" || true)"
    if [ -n "$out" ]; then
        sed 's/^/   /' <<<"$out"
    else
        echo "   no errors, warnings or notes"
    fi
    [ "$rc" = 0 ] || release_fail "lintian reports errors"
}

# Installs from the tarball into an empty home, runs what it installed, then
# uninstalls and expects the home as empty as before.
release_check_tarball_install() {
    local tarball="$1" version="$2"
    local scratch
    scratch="$(mktemp -d)"
    mkdir -p "$scratch/unpacked" "$scratch/home"
    tar -xzf "$tarball" -C "$scratch/unpacked"
    local top
    top="$scratch/unpacked/$(basename "$tarball" .tar.gz)"
    HOME="$scratch/home" XDG_DATA_HOME="" "$top/install.sh" >/dev/null
    local home="$scratch/home"
    for f in ".vst3/$SOLVAR_VST3_NAME/Contents/x86_64-linux/SOLVAR grain stretch.so" \
        ".lv2/$SOLVAR_LV2_NAME/manifest.ttl" .local/bin/solvar-grain-stretch .local/bin/solvar-render \
        .local/share/applications/solvar-grain-stretch.desktop \
        .local/share/icons/hicolor/scalable/apps/solvar-grain-stretch.svg \
        .local/share/man/man1/solvar-render.1.gz ".local/share/doc/$SOLVAR_PACKAGE/copyright"; do
        [ -e "$home/$f" ] || release_fail "install.sh did not install $f"
    done
    [ "$(HOME="$home" "$home/.local/bin/solvar-render" --version)" = "solvar-render $version" ] ||
        release_fail "the installed renderer does not say its version"
    grep -q "^Exec=\"$home/.local/bin/solvar-grain-stretch\"$" "$home/.local/share/applications/solvar-grain-stretch.desktop" ||
        release_fail "the desktop entry does not run the installed Standalone"
    HOME="$home" "$top/install.sh" >/dev/null # again, over the first
    HOME="$home" "$top/install.sh" --uninstall >/dev/null
    local left
    left="$(cd "$home" && find . -mindepth 1 ! -path './.config*' ! -path './Music*')"
    if [ -n "$left" ]; then
        echo "$left" >&2
        release_fail "install.sh --uninstall left files behind (above)"
    fi
    rm -rf "$scratch"
    echo "   installed into an empty home, ran solvar-render --version, reinstalled, uninstalled: nothing left"
}

# A fresh Debian 12 root from Debian's packages (the machine's own package
# sources): apt installs the package and pulls its dependencies; every
# installed binary finds its libraries; the host test loads and runs the
# installed VST3 and LV2; purging leaves nothing; the tarball's install.sh
# --system and --uninstall --system leave the root as they found it.
release_check_clean_root() {
    local deb="$1" tarball="$2" version="$3" build="$4"
    local sources=""
    for s in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
        [ -s "$s" ] && sources="$s" && break
    done
    local root
    root="$(mktemp -d /var/tmp/solvar-clean-root.XXXXXX)"
    # shellcheck disable=SC2064
    trap "release_remove_root '$root'" EXIT
    mmdebstrap --quiet --variant=apt --mode=root bookworm "$root" ${sources:+"$sources"} </dev/null ||
        release_fail "mmdebstrap could not make a Debian 12 root"
    mount -t proc proc "$root/proc"
    local in_root=(chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8)

    "${in_root[@]}" apt-get update -q >/dev/null || release_fail "apt cannot reach Debian's packages from the clean root"
    cp "$deb" "$root/tmp/"
    "${in_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")" \
        >"$root/tmp/apt.log" 2>&1 || {
        tail -n 30 "$root/tmp/apt.log"
        release_fail "apt could not install the package on a clean Debian 12 root"
    }
    echo "   apt installed it with $(grep -c '^Unpacking' "$root/tmp/apt.log") packages in all"
    local f missing=0
    while IFS= read -r f; do
        [ -f "$root$f" ] || continue
        [ "$(head -c 4 "$root$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
        if "${in_root[@]}" ldd "$f" | grep 'not found'; then
            echo "   $f misses a library" >&2
            missing=1
        fi
    done < <("${in_root[@]}" dpkg -L "$SOLVAR_PACKAGE")
    [ "$missing" = 0 ] || release_fail "an installed binary misses a library the package does not pull"
    [ "$("${in_root[@]}" solvar-render --version)" = "solvar-render $version" ] ||
        release_fail "the installed renderer does not run"
    "${in_root[@]}" solvar-render --quiet --tempo 400 --set bars=0 --seconds 1 -o /tmp/render.wav ||
        release_fail "the installed renderer does not render"
    "${in_root[@]}" man -P cat solvar-render >/dev/null 2>&1 || true
    echo "   every installed binary finds its libraries; solvar-render --version says $version and renders"

    # The host test from the build, with the libraries it needs itself.
    local check="$build/tests/SolvarPluginBinaryTests"
    mkdir -p "$root/opt/check"
    cp "$check" "$root/opt/check/"
    local libs packages=()
    libs="$("${in_root[@]}" ldd /opt/check/SolvarPluginBinaryTests | awk '/not found/ { print $1 }')"
    for lib in $libs; do
        packages+=("$(release_package_of "$lib")")
    done
    if [ ${#packages[@]} -gt 0 ]; then
        "${in_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${packages[@]}" >/dev/null ||
            release_fail "could not install the host test's own libraries"
    fi
    "${in_root[@]}" env SOLVAR_TEST_VST3_BUNDLE="/usr/lib/vst3/$SOLVAR_VST3_NAME" SOLVAR_TEST_LV2_FOLDER=/usr/lib/lv2 \
        /opt/check/SolvarPluginBinaryTests --gtest_filter='PluginBinary.*-*Editor*' --gtest_brief=1 ||
        release_fail "the installed plug-ins do not load and run in the host test"
    echo "   the host test loaded and ran the VST3 from /usr/lib/vst3 and the LV2 from /usr/lib/lv2"
    rm -rf "$root/opt/check"

    "${in_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "$SOLVAR_PACKAGE" >/dev/null
    for f in "/usr/lib/vst3/$SOLVAR_VST3_NAME" "/usr/lib/lv2/$SOLVAR_LV2_NAME" /usr/bin/solvar-render \
        "/usr/share/doc/$SOLVAR_PACKAGE"; do
        [ ! -e "$root$f" ] || release_fail "purging left $f"
    done
    echo "   apt purge removed every file"

    # The tarball, for every user of the root.
    "${in_root[@]}" find / -xdev -path /proc -prune -o -print | sort >"$root/tmp/before-system"
    mkdir -p "$root/tmp/unpacked"
    tar -xzf "$tarball" -C "$root/tmp/unpacked"
    local top
    top="/tmp/unpacked/$(basename "$tarball" .tar.gz)"
    "${in_root[@]}" "$top/install.sh" --system >/dev/null
    [ "$("${in_root[@]}" /usr/local/bin/solvar-render --version)" = "solvar-render $version" ] ||
        release_fail "the renderer installed by install.sh --system does not run"
    [ -f "$root/usr/local/lib/vst3/$SOLVAR_VST3_NAME/Contents/x86_64-linux/SOLVAR grain stretch.so" ] ||
        release_fail "install.sh --system did not install the VST3"
    "${in_root[@]}" "$top/install.sh" --system --uninstall >/dev/null
    "${in_root[@]}" find / -xdev -path /proc -prune -o -print | sort >"$root/tmp/after-system"
    if ! diff <(grep -v '^/tmp' "$root/tmp/before-system") <(grep -v '^/tmp' "$root/tmp/after-system"); then
        release_fail "install.sh --system and --uninstall --system changed the root (above)"
    fi
    echo "   install.sh --system, then --uninstall --system: the root as before"
    release_remove_root "$root"
    trap - EXIT
}

release_remove_root() {
    umount "$1/proc" 2>/dev/null || true
    if ! mountpoint -q "$1/proc"; then
        rm -rf --one-file-system "$1"
    fi
}
