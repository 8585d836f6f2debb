#!/usr/bin/env bash
# Builds the virtual machine's initramfs: busybox, tagablage-cli and any
# further PROGRAMs (in /bin under their own names) with the libraries they
# load, the guest script as /init (with guest-start.sh, which it sources),
# and the installed Debian kernel's modules for virtio disks, vfat, exfat
# and ext4 (with their dependencies and a module index, so busybox modprobe
# finds them).
# Usage: make-initramfs.sh KERNEL_VERSION TAGABLAGE_CLI GUEST_SCRIPT OUTPUT [PROGRAM|FOLDER...]
# TAGABLAGE_VM_ROOT: where a kernel unpacked beside the system's has its
# modules (ROOT/lib/modules/KERNEL_VERSION); the system's own by default.
set -euo pipefail

kver=$1 cli=$2 guest=$3 out=$4
shift 4
root=${TAGABLAGE_VM_ROOT:-}
modules=$root/lib/modules/$kver
busybox=$(command -v busybox)

stage=$(mktemp -d "${TMPDIR:-/tmp}/tagablage-initramfs.XXXXXX")
trap 'rm -rf "$stage"' EXIT

mkdir -p "$stage"/{bin,dev,proc,sys,mnt,tmp,etc}
cp "$busybox" "$stage/bin/busybox"
# The guest needs a static busybox: the initramfs has no libc of its own
# beyond what tagablage-cli brings.
if ldd "$busybox" >/dev/null 2>&1; then
  echo "make-initramfs: $busybox is not static (install busybox-static)" >&2
  exit 1
fi
cp "$cli" "$stage/bin/tagablage-cli"
# A PROGRAM that is a folder (libgphoto2's camera and port drivers, loaded
# at run time) goes in whole, at its own path.
loaded=()
for program in "$@"; do
  if [ -d "$program" ]; then
    mkdir -p "$stage$program"
    cp -a "$program/." "$stage$program/"
    loaded+=($(find "$program" -name '*.so'))
  else
    cp "$program" "$stage/bin/"
  fi
done
for lib in $(for program in "$cli" "$@" "${loaded[@]}"; do [ -f "$program" ] && ldd "$program"; done | grep -o '/[^ ]*' | sort -u); do
  mkdir -p "$stage$(dirname "$lib")"
  cp -L "$lib" "$stage$lib"
done
install -m 755 "$guest" "$stage/init"
install -m 644 "$(dirname "$0")/guest-start.sh" "$stage/etc/guest-start.sh"

# fat/vfat mount with codepage 437 and iocharset ascii by default on this
# kernel; exfat uses utf8.
# TAGABLAGE_VM_MODULES adds more (a USB host controller for a camera).
for module in virtio_pci virtio_blk crc32c_generic vfat nls_cp437 nls_ascii nls_utf8 nls_iso8859-1 exfat ext4 \
  ${TAGABLAGE_VM_MODULES:-}; do
  modprobe -d "${root:-/}" -S "$kver" --show-depends "$module" | while read -r verb path _; do
    [ "$verb" = insmod ] || continue
    inside=${path#$root}
    mkdir -p "$stage$(dirname "$inside")"
    cp "$path" "$stage$inside"
  done
done
cp "$modules"/modules.order "$modules"/modules.builtin "$modules"/modules.builtin.modinfo "$stage/lib/modules/$kver/" 2>/dev/null || true
depmod -b "$stage" "$kver"

(cd "$stage" && find . -print0 | cpio --null -o -H newc --quiet) | gzip -1 > "$out"
