#!/usr/bin/env bash
# End-to-end test of the real program: a small ext4 card image with DCIM
# holding real camera photos and a few generated ones is loop-mounted under
# /media/<user>/<LABEL> inside a private mount namespace, and `tagablage`
# runs under Xvfb with HOME in a temporary folder, driven as a user would:
#   1. type a destination path, press "kopieren", confirm with Enter, read
#      the three counts, close the window;
#   2. start again: the path is remembered, everything is already there;
#   3. start without a card: the warning shows, the program ends, and the
#      settings file is written all the same;
#   4. a camera (a folder that libgphoto2's Directory Browse driver serves
#      as one) and no card: the camera is the source, its photos are filed;
#   5. a logout (SIGTERM) in the middle of a long run: the program ends by
#      itself, leaves only whole photos and no temporary, and saves the
#      settings;
#   6. the window closed in the middle of a long run: it asks, and "Ja"
#      stops the run the same way and ends the program.
# Usage: real-card.sh TAGABLAGE XCLOSE SAMPLES_DIR
set -euo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

program=$1 xclose=$2 samples=$3

if [ -z "${TAGABLAGE_E2E_INNER:-}" ]; then
  [ "$(id -u)" -eq 0 ] || skip "needs root for a loop device and a mount namespace (run as root, as CI does)"
  for tool in Xvfb xdotool xclip mkfs.ext4 losetup unshare mount cmp; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (./scripts/setup installs it)"
  done
  unshare -m true 2>/dev/null || skip "cannot make a mount namespace here"
  exec unshare -m --propagation private env TAGABLAGE_E2E_INNER=1 "$0" "$@"
fi

work=$(mktemp -d /tmp/tagablage-e2e.XXXXXX)
xvfb_pid="" app_pid="" loop=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  mountpoint -q /media/tester/CANON_CARD 2>/dev/null && umount /media/tester/CANON_CARD || true
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the card -----------------------------------------------------------
. "$(dirname "$0")/../../scripts/lib/card-tree.sh"
tree=$work/tree
expected=$work/expected   # lines: path below DCIM <TAB> day folder
make_card_tree "$tree" "$samples" "$expected"
photos=$(wc -l < "$expected")

losetup -f >/dev/null 2>&1 || skip "no free loop device"
truncate -s 64M "$work/card.img"
mkfs.ext4 -q -L CANON_CARD -d "$tree" "$work/card.img" || skip "mkfs.ext4 cannot populate an image here"
mount -t tmpfs tmpfs /media            # private to this namespace
mkdir -p /media/tester/CANON_CARD
loop=$(losetup -f --show "$work/card.img") || skip "cannot attach a loop device"
mount -o ro "$loop" /media/tester/CANON_CARD || skip "cannot mount the card image"

# ---- the desktop --------------------------------------------------------
export HOME=$work/home
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_RUNTIME_DIR QT_QPA_PLATFORM WAYLAND_DISPLAY
# The program keeps its settings beside its executable: give it its own copy.
mkdir -p "$work/bin"
cp "$program" "$work/bin/tagablage"
ini=$work/bin/tagablage.ini


Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4> "$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || skip "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

# No X client may hang the test: each call gets a few seconds.
xdotool_bin=$(command -v xdotool) xclip_bin=$(command -v xclip)
xdotool() { timeout 10 "$xdotool_bin" "$@"; }
xclip() { timeout 5 "$xclip_bin" "$@"; }
step() { echo "[$(date +%T)] $*"; }

start_program() {
  "$work/bin/tagablage" > "$work/app.log" 2>&1 &
  app_pid=$!
}
# Sets WIN to the first visible window of that name, within 20 seconds.
wait_window() {
  local deadline=$((SECONDS + 20))
  WIN=""
  while [ "$SECONDS" -lt "$deadline" ]; do
    WIN=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$WIN" ] && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended while waiting for '$1': $(cat "$work/app.log")"
    sleep 0.1
  done
  fail "no window '$1' appeared"
}
window_gone() { [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]; }
# Answers a dialog with Enter (its default button), until it has gone.
press_enter_on() {
  local deadline=$((SECONDS + 20))
  wait_window "$1"
  while [ "$SECONDS" -lt "$deadline" ]; do
    xdotool windowfocus "$WIN" key Return 2>/dev/null || true
    sleep 0.3
    window_gone "$1" && return 0
  done
  fail "the dialog '$1' did not take Enter"
}
click() {  # window x y
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.2
}
# Sets TEXT to the text of a read-only field, through the clipboard.
field_text() {  # window x y
  printf '' | xclip -selection clipboard
  click "$1" "$2" "$3"
  xdotool key ctrl+a ctrl+c
  sleep 0.2
  TEXT=$(xclip -o -selection clipboard 2>/dev/null || true)
}
wait_exit() {
  local deadline=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid" || true; app_pid=""; return 0; }
    sleep 0.1
  done
  fail "the program did not end"
}
# Presses "kopieren", confirms, waits for the results; sets COUNTS to
# "found copied present".
run_copy() {
  local main present="" deadline
  wait_window Tagablage
  main=$WIN
  sleep 0.5
  click "$main" 124 166                  # "kopieren"
  press_enter_on "Bestätigung"           # "Ja" is the default button
  deadline=$((SECONDS + 60))             # the last field is filled when the run ends
  while [ "$SECONDS" -lt "$deadline" ]; do
    field_text "$main" 404 170
    present=$TEXT
    [ -n "$present" ] && break
    sleep 0.2
  done
  [ -n "$present" ] || fail "the run did not end within a minute"
  field_text "$main" 228 170
  local found=$TEXT
  field_text "$main" 316 170
  COUNTS="$found $TEXT $present"
}

# Sets MAIN to the main window and types a destination into its path field.
type_destination() {
  wait_window Tagablage
  MAIN=$WIN
  sleep 0.5
  click "$MAIN" 250 122                    # the path field
  xdotool key ctrl+a
  xdotool type "$1"
}
# Starts a run of 3000 photos from the camera "$many" into ~/"$1" and
# returns once its first photo is filed, so that it can be ended midway.
start_long_run() {
  local deadline
  TAGABLAGE_CAMERA_PORTS="disk:$many" start_program
  type_destination "$1"
  click "$MAIN" 124 166                    # "kopieren"
  press_enter_on "Bestätigung"
  deadline=$((SECONDS + 30))
  until [ -n "$(find "$HOME/$1" -type f -name 'IMG_*' 2>/dev/null | head -n 1)" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no photo was filed within 30 s"
    sleep 0.05
  done
}
# After a run into ~/"$1" was ended midway: it stopped as asked, was cut
# short, left only whole photos and no temporary, and saved the settings.
# Sets FILED to the number of photos filed.
check_ended_midway() {
  local dest=$HOME/$1 copy
  grep -q 'Kopieren abgebrochen' "$work/app.log" || fail "the run was not ended: $(cat "$work/app.log")"
  FILED=$(find "$dest" -type f | wc -l)
  [ "$FILED" -lt 3000 ] || fail "the run was not cut short"
  [ -z "$(find "$dest" -name '.*')" ] || fail "temporary files left: $(find "$dest" -name '.*')"
  for copy in $(find "$dest" -type f); do
    cmp -s "$copy" "$many/DCIM/100CANON/$(basename "$copy")" || fail "$copy differs from the camera's photo"
  done
  grep -q "^DestPath=$1\\\\\$" "$ini" || fail "the settings were not saved: $(cat "$ini")"
}

# ---- 1. first run -------------------------------------------------------
step "first run"
start_program
type_destination 'Kartenimport'
run_copy
counts=$COUNTS
[ "$counts" = "$photos $photos 0" ] || fail "first run counts: '$counts', expected '$photos $photos 0'"
"$xclose" "$MAIN"
wait_exit

dest=$HOME/Kartenimport
while IFS=$'\t' read -r rel day; do
  copy=$dest/$day/$(basename "$rel")
  [ -f "$copy" ] || fail "missing $copy"
  cmp -s "$copy" "/media/tester/CANON_CARD/DCIM/$rel" || fail "$copy differs from its source"
  [ "$(stat -c %Y "$copy")" = "$(stat -c %Y "/media/tester/CANON_CARD/DCIM/$rel")" ] || fail "$copy lost its time"
  [ $(( 0$(stat -c %a "$copy") & 0222 )) -eq 0 ] || fail "$copy is writable"
done < "$expected"
[ -d "$dest/YYYY-MM-DD" ] || fail "undated photos have no YYYY-MM-DD folder"
[ -z "$(find "$dest" -name '.*')" ] || fail "temporary files left: $(find "$dest" -name '.*')"
grep -q '^DestPath=Kartenimport\\$' "$ini" || fail "DestPath not saved: $(cat "$ini")"
grep -q '^0=Kartenimport\\$' "$ini" || fail "the run's path is not at the top of the history"
echo "first run: $counts (found copied present), $photos photos filed and checked"

# ---- 2. second run: the path is remembered, everything is present ------
listing=$(find "$dest" -printf '%p %T@\n' | sort)
step "second run"
start_program
run_copy
counts=$COUNTS
[ "$counts" = "$photos 0 $photos" ] || fail "second run counts: '$counts', expected '$photos 0 $photos'"
wait_window Tagablage
"$xclose" "$WIN"
wait_exit
[ "$listing" = "$(find "$dest" -printf '%p %T@\n' | sort)" ] || fail "the second run changed the destination"
echo "second run: $counts"

# ---- 3. no card ---------------------------------------------------------
umount /media/tester/CANON_CARD
rm -f "$ini"
step "third run, no card"
start_program
press_enter_on Warnung
wait_exit
[ -f "$ini" ] || fail "no settings file after the no-card warning"
echo "third run: warning shown, program ended, settings written"

# ---- 4. a camera on the cable, no card ----------------------------------
phone=$work/phone
mkdir -p "$phone/DCIM"
cp -a "$tree/DCIM/." "$phone/DCIM/"
step "fourth run, a camera"
TAGABLAGE_CAMERA_PORTS="disk:$phone" start_program
type_destination 'Telefon'
run_copy
counts=$COUNTS
[ "$counts" = "$photos $photos 0" ] || fail "camera run counts: '$counts', expected '$photos $photos 0'"
"$xclose" "$MAIN"
wait_exit
while IFS=$'\t' read -r rel day; do
  copy=$HOME/Telefon/$day/$(basename "$rel")
  cmp -s "$copy" "$phone/DCIM/$rel" || fail "$copy is missing or differs from the camera's photo"
done < "$expected"
echo "fourth run: $counts from the camera"

# ---- 5. a logout in the middle of a run ----------------------------------
many=$work/many
mkdir -p "$many/DCIM/100CANON"
first=$(head -n 1 "$expected" | cut -f1)
for i in $(seq -w 1 3000); do cp -p "$tree/DCIM/$first" "$many/DCIM/100CANON/IMG_$i.JPG"; done
step "fifth run, ended by SIGTERM"
start_long_run 'Abmeldung'
kill -TERM "$app_pid"
wait_exit
check_ended_midway 'Abmeldung'
echo "fifth run: ended by SIGTERM after $FILED whole photos, settings saved"

# ---- 6. the window closed in the middle of a run ------------------------
step "sixth run, the window closed during it"
start_long_run 'Schliessen'
"$xclose" "$MAIN"
press_enter_on "Bestätigung"               # "Es wird noch kopiert. Abbrechen und beenden?" Ja
wait_exit
check_ended_midway 'Schliessen'
echo "sixth run: the close asked, Ja stopped the run after $FILED whole photos and ended the program"
echo "PASS"
