#!/usr/bin/env bash
# Installs the Debian packages given as arguments when any is missing: with
# apt-get when run as root, through sudo otherwise. Where neither works it
# prints the install line and fails.
set -euo pipefail

usage="usage: tools/deps.sh PACKAGE..."
case "${1:-}" in
  -h | --help)
    echo "$usage"
    echo "Installs the Debian packages named that are not installed yet."
    exit 0
    ;;
esac
if [ $# -eq 0 ]; then echo "$usage" >&2; exit 2; fi
for pkg in "$@"; do
  case "$pkg" in -*) echo "$usage" >&2; exit 2 ;; esac
  # A name as Debian's policy writes it: nothing that apt-get would take for a
  # version, a release, a file or a pattern.
  if [[ ! "$pkg" =~ ^[a-z0-9][a-z0-9+.-]+$ ]]; then
    echo "PACKAGE: \"$pkg\" is not a Debian package name" >&2
    exit 2
  fi
done

missing=()
for pkg in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -eq 0 ]; then
  apt-get update
  apt-get install -y "${missing[@]}"
elif command -v sudo >/dev/null 2>&1 && sudo -v; then
  sudo apt-get update
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
else
  echo "Cannot install packages: not root and no usable sudo. Run as root:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
