# Sourced by scripts/run and scripts/test: installs the Debian packages the build and the tests need,
# only those that are missing, so a machine that has them all makes no network call.
TOBOLAR_PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev
 qt6-svg-dev qt6-tools-dev qt6-l10n-tools zlib1g-dev libdeflate-dev libisal-dev libjemalloc-dev libarchive-dev libssl-dev libgtest-dev
 zip unzip p7zip-full python3 xvfb xauth openssl desktop-file-utils qt6-translations-l10n
 appstream shared-mime-info dpkg-dev file dosfstools fusefat"

tobolar_install_deps() {
    local missing=()
    for pkg in $TOBOLAR_PACKAGES; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
