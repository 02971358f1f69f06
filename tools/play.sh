#!/usr/bin/env bash
# Installs what the game needs, builds it in release mode and starts it with
# the images' folder as the working directory.
set -euo pipefail
case "${1:-}" in
  -h | --help)
    echo "usage: tools/play.sh"
    echo "Installs what the game needs, builds it into build/ and starts it."
    echo "TARVELLO_JOBS sets the parallel build jobs (default: the number of processors)."
    exit 0
    ;;
esac
if [ $# -gt 0 ]; then echo "usage: tools/play.sh" >&2; exit 2; fi
cd "$(dirname "$0")/.."
# shellcheck source=tools/settings.sh
source tools/settings.sh
jobs_setting

bash tools/deps.sh cmake g++ make pkg-config liballegro4-dev
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --target tarvello -j "$jobs"
cd assets
exec ../build/tarvello
