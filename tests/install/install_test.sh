#!/usr/bin/env bash
# Installs the built game into a temporary prefix, or builds its Debian
# package and unpacks it into a temporary folder, checks what is there, and
# starts it in a real window from another folder (installed_test.cpp); checks
# the launcher's options, the manual page, the icons, lintian's verdict on the
# package, and that the prefix install is removed through its list. Nothing
# is installed into the system, and build/install_manifest.txt (the list of a
# real install from this build) is left as it was.
#
#   install_test.sh prefix|deb BUILD_DIR INSTALLED_TESTS VERSION
set -euo pipefail
usage="usage: install_test.sh prefix|deb BUILD_DIR INSTALLED_TESTS VERSION"
case "${1:-}" in
  -h | --help) echo "$usage"; exit 0 ;;
  prefix | deb) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
if [ $# -ne 4 ]; then echo "$usage" >&2; exit 2; fi
way=$1 build=$2 window_test=$3 version=$4

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

src="$(cd "$(dirname "$0")/../.." && pwd)"
icon_sizes="32 48 64 128 256"

# Every file of each layout, relative to its prefix.
shared="libexec/tarvello/tarvello
share/applications/tarvello.desktop
share/doc/tarvello/changelog.Debian.gz
share/doc/tarvello/copyright
$(for n in $icon_sizes; do echo "share/icons/hicolor/${n}x$n/apps/tarvello.png"; done)
share/man/man6/tarvello.6.gz"
images="cross.bmp grass.bmp player.bmp wall.bmp"
expected_prefix="$(LC_ALL=C sort <<<"bin/tarvello
$shared
$(for f in $images; do echo "share/tarvello/$f"; done)")"
expected_deb="$(LC_ALL=C sort <<<"games/tarvello
$shared
share/lintian/overrides/tarvello
$(for f in $images; do echo "share/games/tarvello/$f"; done)")"

files_under() { (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort); }
same_files() {
  local what=$1 want=$2 got=$3
  [ "$got" = "$want" ] || fail "$what differ:"$'\n'"$(diff <(echo "$want") <(echo "$got"))"
}

# The list of a real install from this build, which no test may change.
manifest="$build/install_manifest.txt"
manifest_state() { if [ -e "$manifest" ]; then sha256sum <"$manifest"; else echo absent; fi; }
manifest_before="$(manifest_state)"

check_desktop_entry() {
  local entry=$1 exec=$2 icon=$3
  desktop-file-validate "$entry" || fail "desktop-file-validate: $entry"
  grep -qxF "Exec=$exec" "$entry" || fail "Exec is not $exec: $(grep ^Exec "$entry")"
  grep -qxF "Icon=$icon" "$entry" || fail "Icon is not $icon: $(grep ^Icon "$entry")"
  grep -qxF "Name=Tarvello test" "$entry" || fail "Name is not Tarvello test"
}

# Every icon size, each a PNG of its size.
check_icons() {
  local share=$1 n
  for n in $icon_sizes; do
    file "$share/icons/hicolor/${n}x$n/apps/tarvello.png" | grep -qF "PNG image data, $n x $n," ||
      fail "icon ${n}x$n: $(file "$share/icons/hicolor/${n}x$n/apps/tarvello.png")"
  done
}

# The manual page renders without a warning and names this version.
check_manual() {
  local page=$1
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" \
    >"$tmp/man.out" 2>"$tmp/man.err" || fail "man -l $page failed: $(cat "$tmp/man.err")"
  [ ! -s "$tmp/man.err" ] || fail "man -l $page warned: $(cat "$tmp/man.err")"
  grep -qF "tarvello $version" "$tmp/man.out" || fail "the manual page lacks tarvello $version"
}

# The launcher's own options: --help and --version with status 0; anything
# else a usage line on standard error and status 2, without starting the game
# (no display is set, so the game itself would end with status 1).
check_launcher_options() {
  local launcher=$1 data=$2 status args
  status=0
  DISPLAY= "$launcher" --help >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq 0 ] || fail "tarvello --help: status $status"
  for text in "usage: tarvello" "W A S D" "Escape" "left button" "$data"; do
    grep -qF -- "$text" "$tmp/out" || fail "tarvello --help does not say $text"
  done
  status=0
  DISPLAY= "$launcher" --version >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq 0 ] || fail "tarvello --version: status $status"
  [ "$(cat "$tmp/out")" = "tarvello $version" ] || fail "tarvello --version said: $(cat "$tmp/out")"
  while IFS= read -r args; do
    status=0
    # shellcheck disable=SC2086  # each line is a list of arguments
    DISPLAY= "$launcher" $args >"$tmp/out" 2>"$tmp/err" || status=$?
    [ "$status" -eq 2 ] || fail "tarvello $args: status $status, not 2"
    grep -qF "usage: tarvello" "$tmp/err" || fail "tarvello $args: no usage line on standard error"
    [ ! -s "$tmp/out" ] || fail "tarvello $args wrote to standard output"
  done <<'ARGS'
--bogus
-x
play
--
--help extra
--version --help
ARGS
  status=0
  DISPLAY= "$launcher" '' >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq 2 ] || fail "tarvello '': status $status, not 2"
}

# The window test: the game started through COMMAND from a folder without
# the images, found in DATA, the real game being BINARY.
run_in_window() {
  local command=$1 data=$2 binary=$3
  echo "starting $command"
  TARVELLO_INSTALLED_GAME="$command" TARVELLO_INSTALLED_DATA="$data" \
    TARVELLO_INSTALLED_BINARY="$binary" "$window_test"
}

case "$way" in
prefix)
  # A space in the prefix: the launcher must quote every path. The prefix
  # layout is the install's default component; installed by its name, so
  # that its list goes to install_manifest_prefix.txt.
  prefix="$tmp/pre fix"
  cmake --install "$build" --prefix "$prefix" --component prefix
  same_files "installed files" "$expected_prefix" "$(files_under "$prefix")"
  check_desktop_entry "$prefix/share/applications/tarvello.desktop" "\"$prefix/bin/tarvello\"" \
    "$prefix/share/icons/hicolor/64x64/apps/tarvello.png"
  check_icons "$prefix/share"
  check_manual "$prefix/share/man/man6/tarvello.6.gz"
  cmp "$prefix/share/tarvello/wall.bmp" "$src/assets/wall.bmp" || fail "wall.bmp is not the repository's"

  run_in_window "$prefix/bin/tarvello" "$prefix/share/tarvello" "$prefix/libexec/tarvello/tarvello"
  # Through a symbolic link found on PATH, as from ~/bin.
  mkdir "$tmp/links"
  ln -s "$prefix/bin/tarvello" "$tmp/links/tarvello"
  PATH="$tmp/links:$PATH" run_in_window tarvello "$prefix/share/tarvello" \
    "$prefix/libexec/tarvello/tarvello"
  check_launcher_options "$tmp/links/tarvello" "$prefix/share/tarvello"

  # Without its images the launcher says what is missing and fails.
  mv "$prefix/share/tarvello" "$tmp/aside"
  set +e
  (cd "$tmp" && "$prefix/bin/tarvello") >"$tmp/out" 2>"$tmp/err"
  status=$?
  set -e
  [ "$status" -eq 1 ] || fail "launcher without images: status $status"
  grep -qF "$prefix/share/tarvello" "$tmp/err" || fail "launcher without images said: $(cat "$tmp/err")"
  mv "$tmp/aside" "$prefix/share/tarvello"

  # Removed through its list: no file left, nor any of the game's folders.
  cmake -DMANIFEST="$build/install_manifest_prefix.txt" -P "$src/cmake/uninstall.cmake" >/dev/null
  same_files "files left after the uninstall" "" "$(files_under "$prefix")"
  left="$(cd "$prefix" && find . -name tarvello)"
  [ -z "$left" ] || fail "left after the uninstall: $left"
  ;;
deb)
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" ||
    { cat "$tmp/cpack.log" >&2; fail "cpack"; }
  debs=("$tmp"/pkg/*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "no single .deb in $tmp/pkg"; fi
  deb=${debs[0]}
  echo "package $(basename "$deb")"

  [ "$(dpkg-deb -f "$deb" Package)" = tarvello ] || fail "package name"
  case "$(dpkg-deb -f "$deb" Version)" in
    "$version"-*) ;;
    *) fail "package version $(dpkg-deb -f "$deb" Version) is not of $version" ;;
  esac
  depends="$(dpkg-deb -f "$deb" Depends)"
  echo "Depends: $depends"
  # The library's runtime package, with a version, among the dependencies.
  grep -qE '(^|, )liballegro4\.4 \(>= [^)]+\)(,|$)' <<<"$depends" ||
    fail "Depends lacks liballegro4.4: $depends"

  # Debian's own checks, every tag at the default level (errors, warnings).
  status=0
  lintian "$deb" >"$tmp/lintian.out" 2>"$tmp/lintian.err" || status=$?
  [ "$status" -eq 0 ] && [ ! -s "$tmp/lintian.out" ] ||
    fail "lintian (status $status):"$'\n'"$(cat "$tmp/lintian.out" "$tmp/lintian.err")"

  # Every file under usr/, nothing elsewhere; no maintainer scripts and no
  # configuration files, so that removing the package takes away exactly
  # these files and the game leaves nothing behind.
  listed="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)"
  same_files "package files" "$(while read -r f; do echo "./usr/$f"; done <<<"$expected_deb")" "$listed"
  control="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep . | LC_ALL=C sort)"
  same_files "control files" "control"$'\n'"md5sums" "$control"

  dpkg -x "$deb" "$tmp/root"
  same_files "unpacked files" "$expected_deb" "$(files_under "$tmp/root/usr")"
  usr="$tmp/root/usr"
  check_desktop_entry "$usr/share/applications/tarvello.desktop" tarvello tarvello
  check_icons "$usr/share"
  check_manual "$usr/share/man/man6/tarvello.6.gz"
  # The desktop entry's command, found on PATH as /usr/games is.
  command="$(sed -n 's/^Exec=//p' "$usr/share/applications/tarvello.desktop")"
  PATH="$usr/games:$PATH" run_in_window "$command" "$usr/share/games/tarvello" \
    "$usr/libexec/tarvello/tarvello"
  check_launcher_options "$usr/games/tarvello" "$usr/share/games/tarvello"
  ;;
esac
[ "$(manifest_state)" = "$manifest_before" ] || fail "$manifest was changed"
echo "install_test $way: passed"
