#!/usr/bin/env bash
# Fetches the BMP loader's source (src/bmp.c) of the installed Allegro 4
# library from Debian's source package of exactly the installed version, for
# the fuzz build that compiles it with AddressSanitizer.
#   fetch_library_loader.sh DEST_DIR
# Writes DEST_DIR/bmp.c and DEST_DIR/VERSION. Needs apt with a source entry
# (deb-src) for the installed release, and dpkg-source (dpkg-dev). Nothing of
# the library's source belongs in the source tree: DEST_DIR is a build folder.
set -euo pipefail
usage="usage: fetch_library_loader.sh DEST_DIR"
case "${1:-}" in
  -h | --help)
    echo "$usage"
    echo "Fetches src/bmp.c of the installed Allegro 4 library's Debian source into DEST_DIR."
    exit 0
    ;;
  -*) echo "$usage" >&2; exit 2 ;;
esac
if [ $# -ne 1 ] || [ -z "$1" ]; then echo "$usage" >&2; exit 2; fi
dest=$1
binary=liballegro4.4

if ! dpkg-query -W -f='${Status}' "$binary" 2>/dev/null | grep -q "install ok installed"; then
  echo "$binary is not installed: install liballegro4-dev first." >&2
  exit 1
fi
source_pkg=$(dpkg-query -W -f='${source:Package}' "$binary")
version=$(dpkg-query -W -f='${source:Version}' "$binary")

if [ -f "$dest/bmp.c" ] && [ "$(cat "$dest/VERSION" 2>/dev/null)" = "$source_pkg $version" ]; then
  exit 0
fi

# apt knows the source package only through a deb-src entry; without one it
# has no record of it.
record=$(apt-cache showsrc "$source_pkg" 2>/dev/null |
  awk -v v="$version" 'BEGIN { RS = "" } index($0, "\nVersion: " v "\n") { print; exit }' || true)
if [ -z "$record" ]; then
  cat >&2 <<MSG
No source record for $source_pkg $version in apt's lists.
This build needs a deb-src entry for the release that the installed
$binary comes from: the same mirror and suites as the deb entry, with
'Types: deb-src' (in /etc/apt/sources.list.d/*.sources: add deb-src to the
Types: line of that entry; in sources.list: a 'deb-src' line beside the
'deb' line). Then run apt-get update and this build again.
MSG
  exit 1
fi
command -v dpkg-source >/dev/null || { echo "dpkg-source missing: apt-get install dpkg-dev" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# apt checks every file it fetches against the hashes of the signed source
# index. The Debian part (packaging and patches) is fetched too where the
# mirror has it; apt then fails for the whole set if one file is missing, so
# the files it did get are checked again here against the .dsc, which apt
# checked in turn.
apt-get source --download-only "$source_pkg=$version" >fetch.log 2>&1 || true
upstream=${version#*:}
upstream=${upstream%-*}
dsc="${source_pkg}_${version#*:}.dsc"
orig="${source_pkg}_${upstream}.orig.tar.gz"
if [ ! -f "$dsc" ] || [ ! -f "$orig" ]; then
  cat fetch.log >&2
  echo "apt did not fetch $dsc and $orig" >&2
  exit 1
fi
want=$(printf '%s\n' "$record" | awk -v f="$dsc" '
  /^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && $3 == f { print $1; exit }')
[ -n "$want" ] && echo "$want  $dsc" | sha256sum -c --quiet - ||
  { echo "$dsc does not match apt's source index" >&2; exit 1; }
for f in "${source_pkg}"_*; do
  [ "$f" = "$dsc" ] && continue
  sum=$(awk -v f="$f" '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 }
    on && $3 == f { print $1; exit }' "$dsc")
  [ -n "$sum" ] && echo "$sum  $f" | sha256sum -c --quiet - ||
    { echo "$f does not match $dsc" >&2; exit 1; }
done

debian=$(ls "${source_pkg}_${version#*:}".debian.tar.* 2>/dev/null || true)
if [ -n "$debian" ]; then
  # The package as Debian builds it, its patches applied.
  dpkg-source --no-check -x "$dsc" src >/dev/null
  loader=src/src/bmp.c
else
  echo "warning: apt could not fetch the Debian part of $source_pkg $version;" \
    "using src/bmp.c of the upstream tarball without Debian's patches" >&2
  tar -xzf "$orig" --wildcards '*/src/bmp.c'
  loader=$(ls ./*/src/bmp.c)
fi
mkdir -p "$dest"
cp "$loader" "$dest/bmp.c"
echo "$source_pkg $version" >"$dest/VERSION"
echo "fetched src/bmp.c of $source_pkg $version into $dest"
