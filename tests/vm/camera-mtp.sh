#!/usr/bin/env bash
# A phone on a USB cable, in a small virtual machine: qemu's MTP device
# serves a folder of real camera photos over an emulated USB bus, and the
# guest's tagablage-cli finds it (--list) and files its photos through
# libgphoto2 (MTP, by its PTP driver), a first run and a second one. The
# copies must be those the same program makes from the folder itself.
# Usage: camera-mtp.sh TAGABLAGE_CLI SAMPLES_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (no qemu, kernel or libgphoto2).
set -euo pipefail
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
cli=$1 samples=$2

. "$here/vm-kernel.sh"
vm_require "qemu-system-x86_64 busybox cpio depmod modprobe pkg-config" "xhci_pci"
qemu-system-x86_64 -device help 2>/dev/null | grep -q '"usb-mtp"' || skip "this qemu has no usb-mtp device"
camlibs=$(pkg-config --variable=driverdir libgphoto2) || skip "no libgphoto2"
iolibs=$(pkg-config --variable=driverdir libgphoto2_port) || skip "no libgphoto2"

work=$(mktemp -d "${TMPDIR:-/var/tmp}/tagablage-mtp.XXXXXX")
qemu_pid=""
cleanup() { [ -n "$qemu_pid" ] && kill -9 "$qemu_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# The phone: the camera samples as a phone names them. qemu's MTP device
# (7.2) breaks off the transfer of larger files with an I/O error, for
# gphoto2 as for us (the 32 kB sample already): only samples up to 16 kB go
# on it.
phone=$work/phone
mkdir -p "$phone/DCIM/Camera"
n=0
for photo in "$samples"/*.jpg; do
  [ "$(stat -c %s "$photo")" -le 16384 ] || continue
  n=$((n + 1))
  cp "$photo" "$phone/DCIM/Camera/$(printf 'IMG_%04d.JPG' "$n")"
done
# What the program makes of the same folder read as a folder.
"$cli" --quiet "$phone" "$work/expected" || fail "the run over the folder itself failed"
expected=$(cd "$work/expected" && find . -type f -exec md5sum {} + | sed 's|  \./| |' | sort)

# The charset converters: PTP sends names in UTF-16.
TAGABLAGE_VM_MODULES="xhci_pci" "$here/make-initramfs.sh" "$kver" "$cli" "$here/camera-guest.sh" \
  "$work/initramfs.gz" "$camlibs" "$iolibs" /usr/lib/x86_64-linux-gnu/gconv || fail "cannot build the initramfs"

qemu-system-x86_64 -machine q35 -m 512M -smp 1 -nodefaults -no-reboot -display none \
  -serial "file:$work/console" -kernel "/boot/vmlinuz-$kver" -initrd "$work/initramfs.gz" \
  -append "console=ttyS0 quiet panic=-1" \
  -device qemu-xhci,id=xhci -device "usb-mtp,bus=xhci.0,rootdir=$phone,readonly=on,desc=Testtelefon" &
qemu_pid=$!
deadline=$((SECONDS + 400))
while kill -0 "$qemu_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 1; done
kill -9 "$qemu_pid" 2>/dev/null || true
qemu_pid=""
log=$(tr -d '\r' < "$work/console")
grep -q '^@DONE' <<< "$log" || fail "the machine did not finish: $(tail -20 <<< "$log")"
grep '^@LIST\|^@RUN' <<< "$log"

photos=$(ls "$phone/DCIM/Camera" | wc -l)
grep -q '^@LIST Kamera  camera:usb:' <<< "$log" || fail "--list does not show the phone"
run1=$(grep '^@RUN 1 ' <<< "$log")
run2=$(grep '^@RUN 2 ' <<< "$log")
[[ $run1 == "@RUN 1 0 "*"kopiert: $photos "* ]] || fail "first run: $run1"
[[ $run2 == "@RUN 2 0 "*"kopiert: 0 vorhanden: $photos "* ]] || fail "second run: $run2"
got=$(grep '^@FILE ' <<< "$log" | cut -d' ' -f2- | sort)
[ "$got" = "$expected" ] || fail "the copies differ from the photos: $(diff <(echo "$expected") <(echo "$got") | head -10)"
echo "PASS: $photos photos from the MTP phone, filed as from the folder, all present the second time"
