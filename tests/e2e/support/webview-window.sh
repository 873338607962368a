#!/bin/sh
# Runs the program's own WebKitGTK window under Xvfb and takes a picture of
# the screen. Meant to run inside `unshare -m -n` as root: the app-window
# browsers are hidden from the program by a private view of /usr/bin, so it
# falls back to the web-view, and the loopback device of the private
# network carries the service.
#   webview-window.sh PROGRAM FOLDER SCREENSHOT WORKDIR
set -eu
program=$1 folder=$2 shot=$3 work=$4
ip link set lo up
real=$work/realbin fake=$work/fakebin
mkdir -p "$real" "$fake"
mount --bind /usr/bin "$real"
mount -t tmpfs tmpfs "$fake"
for f in "$real"/*; do
  n=$(basename "$f")
  case $n in
    chromium|chromium-browser|google-chrome|microsoft-edge|msedge) ;;
    *) ln -s "$f" "$fake/$n" ;;
  esac
done
mount --bind "$fake" /usr/bin
export HOME="$work/home"
mkdir -p "$HOME"
export MIRVAL_SHOT="$shot" MIRVAL_PROGRAM="$program" MIRVAL_FOLDER="$folder"
exec xvfb-run -a -s "-screen 0 1280x850x24" sh -c '
  "$MIRVAL_PROGRAM" "$MIRVAL_FOLDER" & pid=$!
  # The page has listed the folder once the settings file is written. Then
  # the screen is taken every 2 s until the pictures are on it (a share of
  # strongly coloured pixels in the folder view, which the page itself,
  # all greys, does not have), or 60 s have passed.
  settings="$(dirname "$MIRVAL_PROGRAM")/config.json"
  for i in $(seq 1 300); do
    [ -s "$settings" ] && break
    sleep 0.1
  done
  for i in $(seq 1 30); do
    sleep 2
    import -window root "$MIRVAL_SHOT"
    share=$(convert "$MIRVAL_SHOT" -crop 1020x774+260+48 +repage -colorspace HSL -channel G -separate +channel \
      -threshold 40% -format "%[fx:mean]" info:)
    awk "BEGIN { exit !($share > 0.02) }" && break
  done
  kill $pid
'
