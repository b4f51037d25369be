#!/usr/bin/env bash
# debian_package_test.sh BUILD_DIR DEMO_ROM_TOOL VERSION: cpack builds the Debian package
# once; it holds the programs, the desktop entry, icons, file type, manual pages and
# completion in their FHS places and nothing of the tests; it depends on Qt 6's
# libraries and platform plugins; unpacked into a scratch folder, its programs run.
source "$(dirname "$0")/scratch.sh"
need cpack dpkg-deb dpkg-shlibdeps
build=$1
demo=$2
version=$3

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack -G DEB"; finish; }
packages=("$scratch"/out/*.deb)
((${#packages[@]} == 1)) || { fail "cpack made ${#packages[@]} packages"; finish; }
deb=${packages[0]}

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in \
  ./usr/bin/corvale \
  ./usr/bin/corvale-cli \
  ./usr/share/applications/corvale.desktop \
  ./usr/share/icons/hicolor/scalable/apps/corvale.svg \
  ./usr/share/icons/hicolor/scalable/mimetypes/application-x-palm-rom.svg \
  ./usr/share/mime/packages/corvale.xml \
  ./usr/share/man/man1/corvale.1.gz \
  ./usr/share/man/man1/corvale-cli.1.gz \
  ./usr/share/bash-completion/completions/corvale-cli \
  ./usr/share/bash-completion/completions/corvale \
  ./usr/share/doc/corvale/README.md; do
  grep -qx -- "$path" <<<"$contents" || fail "the package lacks $path"
done
unexpected=$(grep -E 'demo-rom|bench|_test|fuzz|\.a$|\.h$' <<<"$contents")
[[ -z $unexpected ]] || fail "the package holds files of the build: $unexpected"

expect Package corvale "$(dpkg-deb --field "$deb" Package)"
expect Version "$version" "$(dpkg-deb --field "$deb" Version)"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins libc6 libstdc++6; do
  [[ ", $depends," == *", $library"[\ ,]* ]] || fail "Depends lacks $library: $depends"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
release=${version/\~/}
expect "corvale --version" "corvale $release" "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/corvale" --version 2>&1)"
expect "corvale-cli --version" "corvale-cli $release" "$("$root/usr/bin/corvale-cli" --version 2>&1)"
"$demo" "$scratch/demo.rom"
"$demo" --leading-block "$scratch/palmv.rom"
for rom in demo.rom palmv.rom; do
  output=$("$root/usr/bin/corvale-cli" verify "$scratch/$rom" 2>&1) ||
    fail "the packaged corvale-cli refuses $rom: $output"
done
zcat "$root/usr/share/man/man1/corvale-cli.1.gz" | grep -q '^\.TH CORVALE\\-CLI 1' ||
  fail "corvale-cli.1.gz is no manual page"
finish
