#!/usr/bin/env bash
# Installs the built game into a temporary prefix, or builds its Debian
# package and unpacks it into a temporary folder, checks what is there, and
# starts it in a real window from another folder (installed_test.cpp).
# Nothing is installed into the system.
#
#   install_test.sh prefix|deb BUILD_DIR INSTALLED_TESTS
set -euo pipefail
usage="usage: install_test.sh prefix|deb BUILD_DIR INSTALLED_TESTS"
case "${1:-}" in
  -h | --help) echo "$usage"; exit 0 ;;
  prefix | deb) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
if [ $# -ne 3 ]; then echo "$usage" >&2; exit 2; fi
way=$1 build=$2 window_test=$3
# shellcheck source=tools/settings.sh
source "$(dirname "$0")/../../tools/settings.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then echo "BUILD_DIR: \"$build\" is not a build folder" >&2; exit 2; fi
program_path INSTALLED_TESTS "$window_test"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Every file of an install, relative to its prefix.
expected="bin/tarvello
libexec/tarvello/tarvello
share/applications/tarvello.desktop
share/doc/tarvello/copyright
share/icons/hicolor/64x64/apps/tarvello.png
share/tarvello/cross.bmp
share/tarvello/grass.bmp
share/tarvello/player.bmp
share/tarvello/wall.bmp"

files_under() { (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort); }

check_desktop_entry() {
  local entry=$1 launcher=$2 icon=$3
  desktop-file-validate "$entry" || fail "desktop-file-validate: $entry"
  grep -qxF "Exec=\"$launcher\"" "$entry" || fail "Exec is not \"$launcher\": $(grep ^Exec "$entry")"
  grep -qxF "Icon=$icon" "$entry" || fail "Icon is not $icon: $(grep ^Icon "$entry")"
  grep -qxF "Name=Tarvello test" "$entry" || fail "Name is not Tarvello test"
}

# The window test: the game started through COMMAND from a folder without
# the images, found in ROOT/share/tarvello.
run_in_window() {
  local command=$1 root=$2
  echo "starting $command"
  TARVELLO_INSTALLED_GAME="$command" TARVELLO_INSTALLED_DATA="$root/share/tarvello" \
    TARVELLO_INSTALLED_BINARY="$root/libexec/tarvello/tarvello" "$window_test"
}

case "$way" in
prefix)
  # A space in the prefix: the launcher must quote every path.
  prefix="$tmp/pre fix"
  cmake --install "$build" --prefix "$prefix"
  [ "$(files_under "$prefix")" = "$expected" ] ||
    fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(files_under "$prefix"))"
  check_desktop_entry "$prefix/share/applications/tarvello.desktop" "$prefix/bin/tarvello" \
    "$prefix/share/icons/hicolor/64x64/apps/tarvello.png"
  cmp "$prefix/share/tarvello/wall.bmp" "$(dirname "$0")/../../assets/wall.bmp" ||
    fail "wall.bmp is not the repository's"

  run_in_window "$prefix/bin/tarvello" "$prefix"
  # Through a symbolic link found on PATH, as from ~/bin.
  mkdir "$tmp/links"
  ln -s "$prefix/bin/tarvello" "$tmp/links/tarvello"
  PATH="$tmp/links:$PATH" run_in_window tarvello "$prefix"

  # Without its images the launcher says what is missing and fails.
  mv "$prefix/share/tarvello" "$tmp/aside"
  set +e
  (cd "$tmp" && "$prefix/bin/tarvello") >"$tmp/out" 2>"$tmp/err"
  status=$?
  set -e
  [ "$status" -eq 1 ] || fail "launcher without images: status $status"
  grep -qF "$prefix/share/tarvello" "$tmp/err" || fail "launcher without images said: $(cat "$tmp/err")"
  ;;
deb)
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" ||
    { cat "$tmp/cpack.log" >&2; fail "cpack"; }
  debs=("$tmp"/pkg/*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "no single .deb in $tmp/pkg"; fi
  deb=${debs[0]}
  echo "package $(basename "$deb")"

  [ "$(dpkg-deb -f "$deb" Package)" = tarvello ] || fail "package name"
  depends="$(dpkg-deb -f "$deb" Depends)"
  echo "Depends: $depends"
  # The library's runtime package, with a version, among the dependencies.
  grep -qE '(^|, )liballegro4\.4 \(>= [^)]+\)(,|$)' <<<"$depends" ||
    fail "Depends lacks liballegro4.4: $depends"

  # Every file under usr/, nothing elsewhere.
  listed="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)"
  want="$(while read -r f; do echo "./usr/$f"; done <<<"$expected")"
  [ "$listed" = "$want" ] || fail "package files differ:"$'\n'"$(diff <(echo "$want") <(echo "$listed"))"

  dpkg -x "$deb" "$tmp/root"
  [ "$(files_under "$tmp/root/usr")" = "$expected" ] || fail "unpacked files differ"
  check_desktop_entry "$tmp/root/usr/share/applications/tarvello.desktop" /usr/bin/tarvello \
    /usr/share/icons/hicolor/64x64/apps/tarvello.png
  run_in_window "$tmp/root/usr/bin/tarvello" "$tmp/root/usr"
  ;;
esac
echo "install_test $way: passed"
