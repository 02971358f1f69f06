#!/usr/bin/env bash
# Installs what the tests need, builds everything in release mode and runs
# every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh cmake g++ make pkg-config liballegro4-dev libgtest-dev \
  xvfb xauth libx11-dev libxtst-dev
jobs="$(nproc)"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARVELLO_TESTS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
