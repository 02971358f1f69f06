#!/usr/bin/env bash
# Takes a picture of the game in play: starts a virtual X display and the
# built game (build/tarvello, built beforehand; this script builds nothing)
# from assets/, makes a few crates with B, aims at one and fires, and writes
# the 800x600 window as a PNG while the shot's streak or sparks are on it.
#
# Usage: tools/screenshot.sh OUT.png
# TARVELLO_GAME names another build of the game than build/tarvello.
# Packages: xvfb (Xvfb), xdotool (pointer and keys), imagemagick (import,
# convert); installed through tools/deps.sh when missing.
# shellcheck disable=SC2317  # gone, stop and cleanup run from the EXIT trap
set -euo pipefail

usage="usage: tools/screenshot.sh OUT.png"
case "${1:-}" in
  -h | --help)
    echo "$usage"
    echo "Starts build/tarvello under a virtual X display, makes a few crates, fires"
    echo "and writes the window to OUT.png. TARVELLO_GAME names another build."
    exit 0
    ;;
  -?*) echo "$usage" >&2; exit 2 ;;
esac
if [ $# -ne 1 ]; then echo "$usage" >&2; exit 2; fi
out="$1"
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
[ -d "$(dirname "$out")" ] || { echo "OUT.png: \"$1\" names a folder that does not exist" >&2; exit 2; }
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=tools/settings.sh
source "$root/tools/settings.sh"
if [ -n "${TARVELLO_GAME:-}" ]; then
  game=$TARVELLO_GAME
  # The game starts from assets/: a relative path is taken from here.
  case "$game" in /*) ;; *) game="$PWD/$game" ;; esac
  program_path TARVELLO_GAME "$game"
else
  game="$root/build/tarvello"
  if [ ! -x "$game" ]; then
    echo "No $game: build the game first (cmake -S . -B build && cmake --build build)." >&2
    exit 1
  fi
fi
bash "$root/tools/deps.sh" xvfb xdotool imagemagick

tmp="$(mktemp -d)"
xvfb_pid=""
game_pid=""
gone() {
  local state
  state="$(ps -o stat= -p "$1" 2>/dev/null || true)"
  [ -z "$state" ] || [[ "$state" == Z* ]]
}
# SIGTERM, then SIGKILL: the library's own SIGTERM handler can hang once the
# display is gone.
stop() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 20); do
    gone "$1" && return 0
    sleep 0.1
  done
  kill -9 "$1" 2>/dev/null || true
}
cleanup() {
  if [ -n "$game_pid" ]; then
    xdotool key Escape 2>/dev/null || true
    stop "$game_pid"
  fi
  if [ -n "$xvfb_pid" ]; then stop "$xvfb_pid"; fi
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# The server picks a free display number and writes it once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n1 "$tmp/display")"
export DISPLAY

(cd "$root/assets" && exec "$game") >"$tmp/game.log" 2>&1 &
game_pid=$!
win=""
for _ in $(seq 100); do
  win="$(xdotool search --onlyvisible --name '^Tarvello test$' 2>/dev/null | head -n1 || true)"
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { cat "$tmp/game.log" >&2; echo "the game's window did not appear" >&2; exit 1; }

# The game follows the pointer by its movements and warps it to the middle
# of the window shortly after start; move it only after that.
for _ in $(seq 30); do
  xdotool getmouselocation | grep -q '^x:400 y:300 ' && break
  sleep 0.1
done

point() { xdotool mousemove --window "$win" "$1" "$2"; sleep 0.05; }
crate_at() {
  point "$1" "$2"
  xdotool keydown b
  sleep 0.05
  xdotool keyup b
}
click() { xdotool mousedown 1; sleep 0.05; xdotool mouseup 1; }
yellow_pixels() {
  convert "$1" -fuzz 25% -fill white -opaque yellow -fill black +opaque white \
    -format '%[fx:round(mean*w*h)]' info:
}

crate_at 660 200
crate_at 700 250
crate_at 610 150
crate_at 720 330

# A shot at a far crate, then, while its sparks fly, a second at a nearer one;
# the picture is taken with the second streak on its way.
for attempt in 1 2 3; do
  point 610 150
  click
  sleep 0.15
  point 520 384
  click
  sleep 0.03
  import -window "$win" "$tmp/shot.png"
  if [ "$(yellow_pixels "$tmp/shot.png")" -gt 0 ]; then
    cp "$tmp/shot.png" "$out"
    echo "wrote $out (attempt $attempt)"
    exit 0
  fi
  sleep 1.5
done
echo "no streak or sparks caught in three attempts" >&2
exit 1
