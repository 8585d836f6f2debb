#!/usr/bin/env bash
# Times filing a card onto a separate disk, each device throttled like the
# real thing, in a small qemu machine with Debian's kernel (the one of the
# VM test, tests/vm/): vfat (FAT32) and exfat cards read at 40 MB/s (a slow
# UHS-I card) onto ext4 destinations read and written at 25 MB/s (a USB hard
# disk) and at 200 MB/s (an SSD). For each card and destination it times,
# with caches dropped before each: reading the card once, writing as many
# bytes onto the destination and flushing them (dd conv=fsync), cp -r +
# sync, then diff -r of the card and that copy (what a careful user does by
# hand to know the copy is good), tagablage-cli's first run + sync without
# and with its verification, and its card check. The slower of the first
# two is the limit. Prints medians, spreads and ratios as Markdown tables.
#
#   vm-bench.sh TAGABLAGE_CLI SAMPLES_DIR
#   BENCH_RUNS=R              runs per card and destination (default 3)
#   BENCH_VM_PHOTOS=N         photos on the card (default 300, about 267 MB)
#   BENCH_VM_CARD_BPS         card read throttle in bytes/s (40000000)
#   BENCH_VM_HDD_BPS          hard disk throttle (25000000), reads and writes
#   BENCH_VM_SSD_BPS          SSD throttle (200000000), reads and writes
#   BENCH_VM_DEST_SHARED=1    a destination's reads and writes share its
#                             throttle (one head, one bus) instead of each
#                             having it to itself
#   BENCH_VM_DESTS="hdd ssd"  which destinations
#   BENCH_VM_SMP=2            the machine's processors
#   BENCH_VM_TRACE=1          one more traced run each (strace -c -w)
#   BENCH_VM_WORK=DIR         disk images (default /dev/shm when it has room)
#   BENCH_VM_KEEP=1           keep the work folder and the console logs
set -uo pipefail

die() { echo "vm-bench: $*" >&2; exit 1; }
cli=$(realpath "$1") samples=$(realpath "$2")
vmdir=$(cd "$(dirname "$0")/../../tests/vm" && pwd)
[ -x "$cli" ] || die "no program at $1"
for tool in qemu-system-x86_64 busybox cpio depmod modprobe mkfs.vfat mkfs.exfat mkfs.ext4; do
  command -v "$tool" >/dev/null || die "$tool is not installed (./scripts/setup installs it)"
done
. "$vmdir/vm-kernel.sh"
kver=$(vm_kernel)
[ -n "$kver" ] || die "no readable kernel in /boot with modules in /lib/modules (install linux-image-amd64)"

runs=${BENCH_RUNS:-3}
photos=${BENCH_VM_PHOTOS:-300}
card_bps=${BENCH_VM_CARD_BPS:-40000000}
hdd_bps=${BENCH_VM_HDD_BPS:-25000000}
ssd_bps=${BENCH_VM_SSD_BPS:-200000000}
dests=${BENCH_VM_DESTS:-hdd ssd}
smp=${BENCH_VM_SMP:-2}

# In memory where there is room: the throttles are then the only limit,
# not the host's own disk, which others share.
work_parent=${BENCH_VM_WORK:-}
if [ -z "$work_parent" ]; then
  work_parent=/var/tmp
  [ "$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')" -gt 4000000 ] 2>/dev/null && work_parent=/dev/shm
fi
work=$(mktemp -d "$work_parent/tagablage-vm-bench.XXXXXX")
qemu_pid=""
cleanup() {
  [ -n "$qemu_pid" ] && kill -9 "$qemu_pid" 2>/dev/null
  if [ "${BENCH_VM_KEEP:-0}" = 1 ]; then echo "work folder kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The guest's data bypasses the host's page cache where it can.
cache=none
dd if=/dev/zero of="$work/direct" bs=4096 count=1 oflag=direct status=none 2>/dev/null || cache=writeback
rm -f "$work/direct"

# GNU cp and diff, as a desktop has them, in place of busybox's.
"$vmdir/make-initramfs.sh" "$kver" "$cli" "$vmdir/guest.sh" "$work/initramfs.gz" "$(command -v cp)" "$(command -v diff)" \
  $([ "${BENCH_VM_TRACE:-0}" = 1 ] && command -v strace) || die "cannot build the initramfs"

# The card: real camera photos padded with random bytes to card sizes
# (256 kB to 1.25 MB more each: 300 photos make 267 MB).
tree=$work/tree
mkdir -p "$tree/big/DCIM/100TEST"
mapfile -t rows < <(tail -n +2 "$samples/expected.csv")
RANDOM=12
for i in $(seq "$photos"); do
  IFS=, read -r file folder _ <<< "${rows[(i - 1) % ${#rows[@]}]}"
  name=$(printf 'IMG_%04d.JPG' "$i")
  { cat "$samples/$file"; head -c $((262144 + RANDOM * 32)) /dev/urandom; } > "$tree/big/DCIM/100TEST/$name"
  printf '100TEST/%s\t%s\n' "$name" "${folder%\\}" >> "$tree/big/EXPECTED"
done
card_mb=$(du -sm "$tree/big" | cut -f1)
tar -c -f "$work/payload.tar" --format=ustar -C "$tree" . || die "cannot pack the card"
rm -rf "$tree"
card_size=$(( card_mb * 13 / 10 + 64 ))M
truncate -s "$card_size" "$work/card-vfat.img" "$work/card-exfat.img"
mkfs.vfat -F 32 -n CARD "$work/card-vfat.img" >/dev/null || die "mkfs.vfat failed"
mkfs.exfat -L CARD "$work/card-exfat.img" >/dev/null || die "mkfs.exfat failed"
for d in $dests; do
  truncate -s $(( card_mb * 3 + 256 ))M "$work/$d.img"
  mkfs.ext4 -q -F -L ZIEL "$work/$d.img" || die "mkfs.ext4 failed"
done

vm() { # TIMEOUT LOG APPEND DRIVE-OPTIONS...
  local timeout=$1 log=$2 append=$3 n=0 args=() opts
  shift 3
  for opts in "$@"; do
    n=$((n + 1))
    args+=(-drive "${opts%%;*},format=raw,if=none,id=d$n" -device "virtio-blk-pci,drive=d$n,serial=${opts#*;}")
  done
  qemu-system-x86_64 -machine q35 -m 1G -smp "$smp" -nodefaults -no-reboot -display none \
    -serial "file:$log" -kernel "/boot/vmlinuz-$kver" -initrd "$work/initramfs.gz" \
    -append "console=ttyS0 quiet panic=-1 $append" "${args[@]}" &
  qemu_pid=$!
  local deadline=$((SECONDS + timeout))
  while kill -0 "$qemu_pid" 2>/dev/null; do
    [ $SECONDS -lt "$deadline" ] || { kill -9 "$qemu_pid"; echo "vm-bench: the machine did not finish within ${timeout}s" >&2; }
    sleep 0.5
  done
  wait "$qemu_pid" 2>/dev/null
  qemu_pid=""
  grep -q '^@DONE' "$log" || { tail -20 "$log" >&2; die "the machine did not finish its job: $log"; }
}

echo "card: $photos photos, $card_mb MB; kernel $kver; qemu without KVM, $smp processors, cache=$cache; images in $work_parent" >&2
vm 600 "$work/fill.log" "tagablage.job=fill" "file=$work/card-vfat.img;card-vfat" "file=$work/card-exfat.img;card-exfat" \
  "file=$work/payload.tar,readonly=on;payload"
[ "$(grep -c '^@INFO card-.* filled' "$work/fill.log")" = 2 ] || die "the cards were not filled: $(grep '^@' "$work/fill.log")"
rm -f "$work/payload.tar"

drives=("file=$work/card-vfat.img,readonly=on,cache=$cache,aio=threads,throttling.bps-read=$card_bps;card-vfat"
        "file=$work/card-exfat.img,readonly=on,cache=$cache,aio=threads,throttling.bps-read=$card_bps;card-exfat")
for d in $dests; do
  bps=$hdd_bps
  [ "$d" = ssd ] && bps=$ssd_bps
  throttle="throttling.bps-read=$bps,throttling.bps-write=$bps"
  [ "${BENCH_VM_DEST_SHARED:-0}" = 1 ] && throttle="throttling.bps-total=$bps"
  drives+=("file=$work/$d.img,cache=$cache,aio=threads,$throttle;$d")
done
log=$work/bench.log
vm $((runs * 900 + 300)) "$log" "tagablage.job=bench tagablage.runs=$runs$([ "${BENCH_VM_TRACE:-0}" = 1 ] && echo ' tagablage.trace=1')" \
  "${drives[@]}"
grep '^@INFO' "$log" | tr -d '\r' | sed 's/^@INFO /  /' >&2
[ "${BENCH_VM_KEEP:-0}" = 1 ] && cp "$log" "$work_parent/tagablage-vm-bench.log"

# Medians and spreads (smallest to largest) per card, destination and tool.
tr -d '\r' < "$log" | awk -v card_bps="$card_bps" -v hdd_bps="$hdd_bps" -v ssd_bps="$ssd_bps" -v mb="$card_mb" -v photos="$photos" '
  function median(key,    n, i, j, t, v) {
    n = split(times[key], v, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    lo[key] = v[1]; hi[key] = v[n]
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function cell(key) { return sprintf("%.1f s (%.1f–%.1f)", med[key], lo[key], hi[key]) }
  $1 == "@BENCH" { key = $2 " " $3 " " $4; times[key] = times[key] " " $6; if (!seen[$2 " " $3]++) pairs[++np] = $2 " " $3 }
  $1 == "@TRACE" { trace[$2 " " $3] = trace[$2 " " $3] "\n    " substr($0, length($1 $2 $3) + 4) }
  END {
    for (key in times) med[key] = median(key)
    printf "%d photos, %d MB; medians of each run, smallest–largest in brackets\n\n", photos, mb
    print "| card | destination | limit | cp -r + sync | cp -r + sync, diff -r | first run --no-verify + sync | first run (verified) + sync | verified / unverified | verified / cp + diff | verified / limit |"
    print "|---|---|---|---|---|---|---|---|---|---|"
    for (i = 1; i <= np; i++) {
      split(pairs[i], p, " ")
      k = pairs[i]
      r = med[k " read"]; w = med[k " write"]; limit = r > w ? r : w
      careful = med[k " cp"] + med[k " diff"]
      bps = p[2] == "ssd" ? ssd_bps : hdd_bps
      printf "| %s (%d MB/s) | ext4 %s (%d MB/s) | %.1f s | %s | %.1f s | %s | %s | %.2f× | %.2f× | %.2f× |\n",
        p[1], card_bps / 1e6, p[2], bps / 1e6, limit, cell(k " cp"), careful, cell(k " unverified"), cell(k " first"),
        med[k " first"] / med[k " unverified"], med[k " first"] / careful, med[k " first"] / limit
    }
    print "\nThe limit is the slower of reading the card once and writing its bytes with a flush:"
    for (i = 1; i <= np; i++) printf "  %s: reading %s, writing %s\n", pairs[i], cell(pairs[i] " read"), cell(pairs[i] " write")
    print "\nThe card check after dropping caches, against diff -r of the card and a copy (the same bytes read):\n"
    print "| card | destination | diff -r | card check | check / diff -r |"
    print "|---|---|---|---|---|"
    for (i = 1; i <= np; i++) {
      split(pairs[i], p, " ")
      k = pairs[i]
      printf "| %s | ext4 %s | %s | %s | %.2f× |\n", p[1], p[2], cell(k " diff"), cell(k " check"), med[k " check"] / med[k " diff"]
    }
    for (key in trace) printf "\nstrace -f -w -c of one more first run, %s:%s\n", key, trace[key]
  }'
