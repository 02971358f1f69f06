#!/usr/bin/env bash
# Installs the built game into a temporary prefix, or builds its Debian
# package and unpacks it into a temporary folder, checks what is there, and
# starts it in a real window from another folder (installed_test.cpp); checks
# the launchers' options (the game's and the benchmark's), a short benchmark
# run from another folder, the manual pages, the icons, lintian's verdict on
# the package and that a second package of the same build has the same bytes,
# and that the prefix install is removed through its list, the folders it
# made with it and no others. Nothing is installed into the system, and
# build/install_manifest.txt (the list of a real install from this build) is
# left as it was.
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
# shellcheck source=tools/settings.sh
source "$(dirname "$0")/../../tools/settings.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then echo "BUILD_DIR: \"$build\" is not a build folder" >&2; exit 2; fi
program_path INSTALLED_TESTS "$window_test"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

src="$(cd "$(dirname "$0")/../.." && pwd)"
icon_sizes="32 48 64 128 256"

# Every file of each layout, relative to its prefix.
shared="libexec/tarvello/tarvello
libexec/tarvello/tarvello_bench
share/applications/tarvello.desktop
share/doc/tarvello/changelog.Debian.gz
share/doc/tarvello/copyright
$(for n in $icon_sizes; do echo "share/icons/hicolor/${n}x$n/apps/tarvello.png"; done)
share/man/man6/tarvello-bench.6.gz
share/man/man6/tarvello.6.gz"
images="cross.bmp grass.bmp player.bmp wall.bmp"
expected_prefix="$(LC_ALL=C sort <<<"bin/tarvello
bin/tarvello-bench
$shared
$(for f in $images; do echo "share/tarvello/$f"; done)")"
expected_deb="$(LC_ALL=C sort <<<"games/tarvello
games/tarvello-bench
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

# Each manual page renders without a warning, names this version and says
# what it must (the benchmark's: its scenes and the fields of its lines).
check_manuals() {
  local man6=$1 page text
  for page in tarvello tarvello-bench; do
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$man6/$page.6.gz" \
      >"$tmp/man.out" 2>"$tmp/man.err" || fail "man -l $page.6.gz failed: $(cat "$tmp/man.err")"
    [ ! -s "$tmp/man.err" ] || fail "man -l $page.6.gz warned: $(cat "$tmp/man.err")"
    grep -qF "tarvello $version" "$tmp/man.out" || fail "$page.6 lacks tarvello $version"
  done
  for text in TARVELLO-BENCH opening full_store crowd_1m crowd_4m5 sweep --only=SCENE \
      --live=SECONDS --window --crates=N median_ms= p95_ms= floor_ratio= ticks_per_s=; do
    grep -qF -- "$text" "$tmp/man.out" || fail "tarvello-bench.6 does not say $text"
  done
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

# The benchmark's launcher: --help (its own lines and the benchmark's
# options) and --version answered with status 0 without a display; a refused
# option is the benchmark's own refusal, status 2; and a short run from a
# folder without the images, which finds them and prints its scene's line.
check_bench_launcher() {
  local launcher=$1 data=$2 status
  status=0
  DISPLAY= "$launcher" --help >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq 0 ] || fail "tarvello-bench --help: status $status"
  for text in "usage: tarvello-bench" "$data" "--only=SCENE" "--fast-only" "--live=S"; do
    grep -qF -- "$text" "$tmp/out" || fail "tarvello-bench --help does not say $text"
  done
  ! grep -q '^usage: tarvello_bench' "$tmp/out" ||
    fail "tarvello-bench --help gives the benchmark's usage under its file name"
  status=0
  DISPLAY= "$launcher" --version >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq 0 ] || fail "tarvello-bench --version: status $status"
  [ "$(cat "$tmp/out")" = "tarvello-bench $version" ] ||
    fail "tarvello-bench --version said: $(cat "$tmp/out")"
  status=0
  DISPLAY= "$launcher" --bogus >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq 2 ] || fail "tarvello-bench --bogus: status $status, not 2"
  grep -qF -- "unknown option --bogus" "$tmp/err" || fail "tarvello-bench --bogus said: $(cat "$tmp/err")"
  mkdir -p "$tmp/bench-cwd"
  status=0
  (cd "$tmp/bench-cwd" && DISPLAY= "$launcher" --only=opening --fast-only --ticks=30) \
    >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq 0 ] || fail "tarvello-bench --only=opening: status $status: $(cat "$tmp/err")"
  grep -qE '^opening ticks=30 records=[0-9]+ median_ms=[0-9.]+ ' "$tmp/out" ||
    fail "tarvello-bench --only=opening printed no opening line: $(cat "$tmp/out" "$tmp/err")"
  [ -z "$(ls -A "$tmp/bench-cwd")" ] || fail "tarvello-bench wrote into its working directory"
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
  check_manuals "$prefix/share/man/man6"
  cmp "$prefix/share/tarvello/wall.bmp" "$src/assets/wall.bmp" || fail "wall.bmp is not the repository's"

  run_in_window "$prefix/bin/tarvello" "$prefix/share/tarvello" "$prefix/libexec/tarvello/tarvello"
  # Through a symbolic link found on PATH, as from ~/bin.
  mkdir "$tmp/links"
  ln -s "$prefix/bin/tarvello" "$tmp/links/tarvello"
  PATH="$tmp/links:$PATH" run_in_window tarvello "$prefix/share/tarvello" \
    "$prefix/libexec/tarvello/tarvello"
  check_launcher_options "$tmp/links/tarvello" "$prefix/share/tarvello"
  ln -s "$prefix/bin/tarvello-bench" "$tmp/links/tarvello-bench"
  check_bench_launcher "$tmp/links/tarvello-bench" "$prefix/share/tarvello"

  # Without its images the launcher says what is missing and fails.
  mv "$prefix/share/tarvello" "$tmp/aside"
  set +e
  (cd "$tmp" && "$prefix/bin/tarvello") >"$tmp/out" 2>"$tmp/err"
  status=$?
  set -e
  [ "$status" -eq 1 ] || fail "launcher without images: status $status"
  grep -qF "$prefix/share/tarvello" "$tmp/err" || fail "launcher without images said: $(cat "$tmp/err")"
  mv "$tmp/aside" "$prefix/share/tarvello"

  # Removed through its list: the prefix was new, so nothing is left of it,
  # not even an empty folder.
  cmake -DMANIFEST="$build/install_manifest_prefix.txt" -P "$src/cmake/uninstall.cmake" >/dev/null
  [ ! -e "$prefix" ] || fail "left after the uninstall:"$'\n'"$(cd "$prefix" && find .)"

  # A prefix that had folders of its own, some empty, one of them where the
  # install puts files, and a file of another program in one that the install
  # makes: after the uninstall, exactly these are there again.
  prefix="$tmp/used"
  mkdir -p "$prefix/bin" "$prefix/share/applications" "$prefix/share/icons/hicolor/48x48" \
    "$prefix/share/man" "$prefix/opt/empty"
  touch "$prefix/bin/other"
  before="$(cd "$prefix" && find . | LC_ALL=C sort)"
  cmake --install "$build" --prefix "$prefix" --component prefix >/dev/null
  same_files "installed files" "$(LC_ALL=C sort <<<"$expected_prefix"$'\n'"bin/other")" \
    "$(files_under "$prefix")"
  mkdir "$prefix/share/doc/another"
  cmake -DMANIFEST="$build/install_manifest_prefix.txt" -P "$src/cmake/uninstall.cmake" >/dev/null
  same_files "what is left after the uninstall" \
    "$(LC_ALL=C sort <<<"$before"$'\n'"./share/doc"$'\n'"./share/doc/another")" \
    "$(cd "$prefix" && find . | LC_ALL=C sort)"
  ;;
deb)
  # make_package FOLDER [SOURCE_DATE_EPOCH]: the package, into FOLDER; its
  # path on standard output.
  make_package() {
    local out=$1 debs
    env -u SOURCE_DATE_EPOCH ${2:+SOURCE_DATE_EPOCH=$2} \
      cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$tmp/cpack.log" 2>&1 ||
      { cat "$tmp/cpack.log" >&2; fail "cpack"; }
    debs=("$out"/*.deb)
    if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "no single .deb in $out"; fi
    echo "${debs[0]}"
  }
  deb="$(make_package "$tmp/pkg")"
  echo "package $(basename "$deb")"

  # Reproducible: a second package of the same build, a second later (so
  # that every time the run itself takes would differ), has the same bytes,
  # and every time inside is the last commit's, when none is given; one that
  # is given is taken.
  sleep 1
  cmp "$deb" "$(make_package "$tmp/pkg2")" || fail "two packages of the same build differ"
  # file_times DEB: each distinct time of the files and folders inside.
  file_times() { dpkg-deb --fsys-tarfile "$1" | TZ=UTC tar -tv --full-time | awk '{print $4, $5}' | sort -u; }
  if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
    want="$(TZ=UTC date -d "@$(git -C "$src" log -1 --format=%ct)" '+%F %T')"
    got="$(file_times "$deb")"
    [ "$got" = "$want" ] || fail "the files' times are not the last commit's ($want): $got"
  fi
  got="$(file_times "$(make_package "$tmp/pkg3" 1000000000)")"
  [ "$got" = "2001-09-09 01:46:40" ] || fail "SOURCE_DATE_EPOCH=1000000000 was not taken: $got"
  rm -rf "$tmp/pkg2" "$tmp/pkg3"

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
  # And with every tag shown: the programs are built hardened (PIE, full
  # RELRO with immediate binding, fortified functions, stack protector),
  # unless the build was made without Debian's flags on purpose.
  lintian -I -E --pedantic "$deb" >"$tmp/lintian.out" 2>&1 || true
  echo "lintian -I -E --pedantic:"; cat "$tmp/lintian.out"
  if grep -qx 'TARVELLO_BUILDFLAGS:BOOL=OFF' "$build/CMakeCache.txt"; then
    echo "built with TARVELLO_BUILDFLAGS=OFF: its hardening tags are not checked"
  elif grep -F hardening- "$tmp/lintian.out"; then
    fail "lintian names a hardening tag"
  fi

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
  check_manuals "$usr/share/man/man6"
  # The desktop entry's command, found on PATH as /usr/games is.
  command="$(sed -n 's/^Exec=//p' "$usr/share/applications/tarvello.desktop")"
  PATH="$usr/games:$PATH" run_in_window "$command" "$usr/share/games/tarvello" \
    "$usr/libexec/tarvello/tarvello"
  check_launcher_options "$usr/games/tarvello" "$usr/share/games/tarvello"
  check_bench_launcher "$usr/games/tarvello-bench" "$usr/share/games/tarvello"
  ;;
esac
[ "$(manifest_state)" = "$manifest_before" ] || fail "$manifest was changed"
echo "install_test $way: passed"
