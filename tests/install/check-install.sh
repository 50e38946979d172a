#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and checks it as a user meets it: the layout, the
# installed tobolar-cli packing and extracting, the installed tobolar starting with its libraries
# loaded from its own folder, the desktop files passing their validators, and the Debian package
# built by CPack, installed and removed with dpkg in a throw-away root.
#   check-install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'kill "${program_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

prefix=$work/prefix
program_folder=$prefix/lib/tobolar

step "cmake --install into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

step "layout"
for file in lib/tobolar/tobolar lib/tobolar/tobolar-cli lib/tobolar/libzipdll.so lib/tobolar/libunzdll.so \
    lib/tobolar/libunrar.so lib/tobolar/Dremlox.exe share/applications/pl.quenvar.Tobolar.desktop \
    share/metainfo/pl.quenvar.Tobolar.metainfo.xml share/mime/packages/pl.quenvar.Tobolar.xml \
    share/man/man1/tobolar-cli.1 share/icons/hicolor/scalable/apps/tobolar.svg; do
    [ -f "$prefix/$file" ] || fail "$file is missing"
done
for size in 16 22 24 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/tobolar.png
    file -b "$png" | grep -q "PNG image data, $size x $size" || fail "$png is not a $size-pixel PNG"
done
for action in share/kio/servicemenus/pl.quenvar.Tobolar-pack.desktop \
    share/kio/servicemenus/pl.quenvar.Tobolar-extract.desktop share/nemo/actions/tobolar-pack.nemo_action \
    share/nemo/actions/tobolar-extract-here.nemo_action share/nemo/actions/tobolar-extract-to.nemo_action \
    "share/nautilus/scripts/Spakuj do ZIP..." "share/nautilus/scripts/Rozpakuj tutaj" \
    "share/nautilus/scripts/Rozpakuj do folderu..."; do
    grep -Eq '(Exec=|exec )tobolar --(pack|extract-here|extract-to) ' "$prefix/$action" ||
        fail "$action does not call tobolar with one of its file-manager options"
done
[ -x "$prefix/share/nautilus/scripts/Spakuj do ZIP..." ] || fail "the Nautilus scripts are not executable"
for file in Help/Kelmit.html Help/styl.css tobolar.svg; do
    [ -f "$program_folder/$file" ] || fail "$file is not in the program folder"
done
for program in tobolar tobolar-cli; do
    [ -L "$prefix/bin/$program" ] || fail "bin/$program is not a link"
    [ "$(readlink -f "$prefix/bin/$program")" = "$(readlink -f "$program_folder/$program")" ] ||
        fail "bin/$program does not lead to the program folder"
done

step "the installed tobolar-cli packs, extracts and makes a self-extractor, away from the build tree"
mkdir -p "$work/user/Zdjęcia/wakacje" && cd "$work/user"
printf 'pierwszy plik\n' >"Zdjęcia/a.txt"
head -c 300000 /dev/urandom >"Zdjęcia/wakacje/b.bin"
"$prefix/bin/tobolar-cli" pack -r album.zip "Zdjęcia" >/dev/null
"$prefix/bin/tobolar-cli" extract -d out album.zip >/dev/null
diff -r "Zdjęcia" "out/Zdjęcia" || fail "the extracted folder differs"
"$prefix/bin/tobolar-cli" sfx album.zip >/dev/null
[ -x album.exe ] || fail "no self-extracting program: the stub was not found beside tobolar-cli"

step "the installed tobolar starts offscreen and loads its libraries from its own folder"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
QT_QPA_PLATFORM=offscreen "$prefix/bin/tobolar" >"$work/program.log" 2>&1 &
program_pid=$!
loaded=""
for _ in $(seq 100); do
    maps=$(cat "/proc/$program_pid/maps" 2>/dev/null) || fail "tobolar ended: $(cat "$work/program.log")"
    if grep -q "$program_folder/libzipdll.so" <<<"$maps" && grep -q "$program_folder/libunzdll.so" <<<"$maps"; then
        loaded=yes
        break
    fi
    sleep 0.2
done
[ -n "$loaded" ] || fail "tobolar did not load libzipdll.so and libunzdll.so from $program_folder"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""

step "desktop-file-validate, appstreamcli validate, update-mime-database"
desktop-file-validate "$prefix/share/applications/pl.quenvar.Tobolar.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/pl.quenvar.Tobolar.metainfo.xml"
mkdir -p "$work/mime/packages"
cp "$prefix/share/mime/packages/pl.quenvar.Tobolar.xml" "$work/mime/packages/"
update-mime-database "$work/mime"
for type in zip vnd.rar; do
    [ -f "$work/mime/application/$type.xml" ] || fail "the MIME registration does not define application/$type"
done

step "cpack -G DEB"
(cd "$work" && cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log") ||
    fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/package/tobolar_*.deb)
dpkg-deb -I "$deb"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libdeflate0 libjemalloc2 libarchive13 zlib1g libc6; do
    grep -q "$library" <<<"$depends" || fail "the package does not depend on $library: $depends"
done
contents=$(dpkg-deb -c "$deb")
grep -q "./usr/bin/tobolar -> ../lib/tobolar/tobolar" <<<"$contents" || fail "no /usr/bin/tobolar link"

step "dpkg -i into a throw-away root"
# An empty root with a copy of this system's package status: dpkg checks the dependencies against the
# packages installed here and writes the files only under the root. The package's only maintainer
# scripts are CPack's ldconfig calls, which rebuild this system's library cache unchanged (the program
# folder is not among its folders); the desktop, MIME and icon caches are refreshed by triggers of
# other packages, which are not run here.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
touch "$root/var/lib/dpkg/available"
dpkg_root=(dpkg --root="$root" --force-not-root --force-script-chrootless --no-triggers
    --log=/dev/null)
"${dpkg_root[@]}" -i "$deb" >/dev/null
"$root/usr/bin/tobolar-cli" list "$work/user/album.zip" | grep -q "wakacje/b.bin" ||
    fail "the packaged tobolar-cli does not list the archive"
"${dpkg_root[@]}" -r tobolar >/dev/null
[ -z "$(find "$root/usr" -type f 2>/dev/null)" ] || fail "files left after dpkg -r: $(find "$root/usr" -type f)"
echo "install checks passed"
