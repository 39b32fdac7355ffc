# Shared by the README's commands and CI. Source it; it defines functions only.

SOLVAR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages the build and the tests need.
SOLVAR_BUILD_PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache git patch
    juce-modules-source
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev libjack-jackd2-dev
    libcurl4-openssl-dev libpng-dev libjpeg-dev
    libflac-dev libvorbis-dev libogg-dev libfftw3-dev
)
SOLVAR_TEST_PACKAGES=(
    libgtest-dev libbenchmark-dev clang-format xvfb xauth lilv-utils liblilv-dev ardour locales python3 x11-utils libxtst-dev libzita-convolver-dev
    man-db groff-base
)

# Installs whatever of the given packages is missing (root, or sudo).
solvar_install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

# solvar_build DIR [cmake options...]: configures and builds everything in DIR.
solvar_build() {
    local dir="$1"
    shift
    cmake -S "$SOLVAR_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}
