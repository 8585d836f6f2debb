#!/usr/bin/env bash
# Every crash state of a run, not a few random ones: in the test machine
# (qemu with Debian's kernel) the destination disk sits under the device
# mapper's log-writes target while tagablage-cli files a card onto it, and
# each line the program prints is marked in the log as it comes. The disk is
# then rebuilt from the log as it stood right after each flush or FUA write,
# and at a seeded sample of moments between flushes (a prefix of the writes
# since the last flush, as a disk's volatile cache can leave it), and each
# state is mounted as a desktop mounts it and checked: every file under a
# photo's name is the card's photo, every photo the run had said was named
# by then is there, the read-only fsck's verdict is kept, and at the marked
# moments and a seeded sample of others the next run completes the card and
# a second mount reads every photo. Likewise the settings file's saves: at
# every point the file holds a whole save, none older than the last one
# that had returned.
#
# Usage: crash-states.sh TAGABLAGE_CLI SAMPLES_DIR SETTINGS_WRITER LOG_REPLAY
# Environment: TAGABLAGE_VM_SEED (repeat the sample), TAGABLAGE_VM_PHOTOS
#   (photos on the card, 300), TAGABLAGE_VM_PREFIX (points between flushes
#   per set, 40), TAGABLAGE_VM_RUNS (next runs at sampled points besides the
#   marked ones, 3), TAGABLAGE_VM_FSCK_EVERY (the read-only fsck at every
#   Nth flush point besides the points between flushes and those with a
#   next run, 4), TAGABLAGE_VM_SETS (the mount option sets, all),
#   TAGABLAGE_VM_JOBS (machines at a time, 2), TAGABLAGE_VM_WHAT (what is
#   recorded: "photos settings flushes"),
#   TAGABLAGE_VM_EXHAUSTIVE=1 (every write a point, a next run at every
#   point: hours), TAGABLAGE_VM_TIMING=1 (each point's line says when its
#   steps began, in the machine's seconds), TAGABLAGE_VM_KEEP=1 (keep the
#   work folder, with each set's disks and log, and for failing flushes
#   evidence.img: the disk of each of the first four cases a next run left
#   wrong, after the run, the repair and the next run, 48 MB apiece from
#   the third 48 MB on).
# Exit status: 0 every point passed, 1 a point failed, 77 skipped.
set -uo pipefail

skip() { echo "SKIP: $*"; exit 77; }
say() { printf '[%3ds] %s\n' $SECONDS "$*"; }
die() { echo "FAIL: $*" >&2; exit 1; }

cli=$(realpath "$1") samples=$(realpath "$2") writer=$(realpath "$3") replay=$(realpath "$4")
here=$(dirname "$(realpath "$0")")
. "$here/vm-kernel.sh"
. "$here/vm-card.sh"
vm_require "qemu-system-x86_64 busybox cpio depmod modprobe dmsetup mkfs.vfat mkfs.exfat mkfs.ext4 mkfs.ntfs fsck.vfat fsck.exfat e2fsck ntfs-3g ntfsfix ntfsinfo ntfscat" \
  "virtio_pci virtio_blk vfat exfat ext4 dm-log-writes dm-snapshot dm-flakey fuse"

seed=${TAGABLAGE_VM_SEED:-$(( $(date +%s%N) % 1000000 ))}
photos=${TAGABLAGE_VM_PHOTOS:-300}
prefix=${TAGABLAGE_VM_PREFIX:-40}
runs=${TAGABLAGE_VM_RUNS:-3}
fsck_every=${TAGABLAGE_VM_FSCK_EVERY:-4}
all=${TAGABLAGE_VM_EXHAUSTIVE:-0}
read -r -a sets <<< "${TAGABLAGE_VM_SETS:-ext4 vfat vfat-flush exfat ntfs-3g ntfs3}"
RANDOM=$seed
mode="$prefix points between flushes and $runs next runs besides the marked points, per set; fsck at every ${fsck_every}th flush point"
[ "$all" = 1 ] && mode="exhaustive: every write a point, a next run at every point"
echo "seed $seed (repeat with TAGABLAGE_VM_SEED=$seed), kernel $kver, $photos photos, $mode"
# Debian 12's kernel has no ntfs3 driver (CONFIG_NTFS3_FS is not set): the
# ntfs3 sets boot the bookworm-backports kernel that scripts/setup unpacks,
# or are left out with a note when there is none.
ntfs3_root="" ntfs3_kver=$kver
if ! modprobe -S "$kver" --show-depends ntfs3 >/dev/null 2>&1; then
  read -r ntfs3_root ntfs3_kver <<< "$(vm_kernel_with ntfs3)"
  if [ -n "$ntfs3_root" ]; then
    echo "note: kernel $kver has no ntfs3 driver; the ntfs3 sets boot $ntfs3_kver (from $ntfs3_root)"
  else
    echo "note: kernel $kver has no ntfs3 driver and scripts/setup unpacked no kernel that has one: ntfs3 left out, NTFS through ntfs-3g only"
    kept=()
    for set in "${sets[@]}"; do [ "$set" = ntfs3 ] || kept+=("$set"); done
    sets=("${kept[@]}")
  fi
fi

work=$(mktemp -d "${TMPDIR:-/var/tmp}/tagablage-crash.XXXXXX")
qemu_pid="" pids=()
cleanup() {
  [ -n "$qemu_pid" ] && kill -9 "$qemu_pid" 2>/dev/null
  # The sets still running end their own machines.
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait
  if [ "${TAGABLAGE_VM_KEEP:-0}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# fsck.fat turns names into the locale's characters through iconv; the
# machine gets the two code pages it may meet (GCONV_PATH points there).
gconv=$work/gconv
mkdir -p "$gconv"
for cp in IBM437 IBM850; do
  cp "/usr/lib/x86_64-linux-gnu/gconv/$cp.so" "$gconv/" || die "no gconv module $cp (libc6)"
  printf 'module\t%s//\tINTERNAL\t%s\t1\nmodule\tINTERNAL\t%s//\t%s\t1\nalias\tCP%s//\t%s//\nalias\t%s//\t%s//\n' \
    $cp $cp $cp $cp ${cp#IBM} $cp ${cp#IBM} $cp >> "$gconv/gconv-modules"
done
TAGABLAGE_VM_MODULES="dm-log-writes dm-snapshot dm-flakey fuse" "$here/make-initramfs.sh" "$kver" "$cli" "$here/guest.sh" \
  "$work/initramfs.gz" "$writer" "$replay" "$(command -v fsck.exfat)" "$(command -v fsck.fat)" "$(command -v dmsetup)" \
  "$(command -v e2fsck)" "$(command -v ntfs-3g)" "$(command -v ntfsfix)" "$(command -v ntfsinfo)" "$(command -v ntfscat)" "$gconv" ||
  die "cannot build the initramfs"
if [ -n "$ntfs3_root" ] && [[ " ${sets[*]} " = *" ntfs3 "* ]]; then
  TAGABLAGE_VM_ROOT=$ntfs3_root TAGABLAGE_VM_MODULES="dm-log-writes dm-snapshot dm-flakey fuse ntfs3" "$here/make-initramfs.sh" \
    "$ntfs3_kver" "$cli" "$here/guest.sh" "$work/initramfs-ntfs3.gz" "$writer" "$replay" "$(command -v fsck.exfat)" \
    "$(command -v fsck.fat)" "$(command -v dmsetup)" "$(command -v e2fsck)" "$(command -v ntfs-3g)" "$(command -v ntfsfix)" \
    "$(command -v ntfsinfo)" "$(command -v ntfscat)" "$gconv" || die "cannot build the initramfs with $ntfs3_kver"
fi

# ---- the card --------------------------------------------------------------
# PHOTOS real camera photos, each padded with random bytes (16-48 kB), on a
# FAT32 and an exFAT card; EXPECTED lists them (path below DCIM, tab, day).
tree=$work/tree
card_photos "$tree" "$samples" "$photos"
# few: the first 30 of them, for the runs whose flushes fail.
mkdir -p "$tree/few/DCIM/100TEST"
head -30 "$tree/big/EXPECTED" > "$tree/few/EXPECTED"
cut -f1 "$tree/few/EXPECTED" | while read -r rel; do cp -p "$tree/big/DCIM/$rel" "$tree/few/DCIM/$rel"; done
tar -c -f "$work/payload.tar" --format=ustar -C "$tree" . || die "cannot pack the card"
echo "card: $photos photos, $(du -sm "$tree/big" | cut -f1) MB"
rm -rf "$tree"
for cfs in vfat exfat; do truncate -s 128M "$work/card-$cfs.img"; done
mkfs.vfat -F 32 -n CARD "$work/card-vfat.img" >/dev/null || die "mkfs.vfat failed"
mkfs.exfat -L CARD "$work/card-exfat.img" >/dev/null || die "mkfs.exfat failed"

vm_run() { # TIMEOUT LOG APPEND DISK... (SERIAL=FILE[:ro])
  local timeout=$1 log=$2 append=$3 args=() disk serial file n=0
  shift 3
  for disk in "$@"; do
    serial=${disk%%=*} file=${disk#*=}
    n=$((n + 1))
    case $file in
    *:ro) args+=(-drive "file=${file%:ro},format=raw,if=none,id=d$n,readonly=on") ;;
    *) args+=(-drive "file=$file,format=raw,if=none,id=d$n,cache=unsafe") ;;
    esac
    args+=(-device "virtio-blk-pci,drive=d$n,serial=$serial")
  done
  : > "$log"
  qemu-system-x86_64 -machine q35 -m 768M -smp 1 -nodefaults -no-reboot -display none \
    -serial "file:$log" -kernel "${boot_image:-/boot/vmlinuz-$kver}" -initrd "${boot_initrd:-$work/initramfs.gz}" \
    -append "console=ttyS0 quiet panic=-1 $append" "${args[@]}" &
  qemu_pid=$!
  # A machine that says nothing new for 150 s has stalled: the guest tells
  # of every point within seconds (Debian 6.1's log-writes thread was seen
  # to hang once as its device was removed). One that has said all it had
  # to is only powered off after its last sync, which a task the kernel
  # holds in a file system's driver can keep from ending: given 30 s.
  local deadline=$((SECONDS + timeout)) said=0 now_said quiet_since=$SECONDS
  while kill -0 "$qemu_pid" 2>/dev/null; do
    now_said=$(grep -c '^@' "$log")
    [ "$now_said" = "$said" ] || { said=$now_said quiet_since=$SECONDS; }
    if [ $((SECONDS - quiet_since)) -ge 30 ] && grep -q '^@DONE' "$log"; then
      kill -9 "$qemu_pid"
      break
    fi
    if [ $SECONDS -ge $deadline ] || [ $((SECONDS - quiet_since)) -ge 150 ]; then
      kill -9 "$qemu_pid"
      echo "the machine did not finish within ${timeout}s or stalled: $log"
      stalled=1
      break
    fi
    sleep 0.5
  done
  wait "$qemu_pid" 2>/dev/null
  qemu_pid=""
  grep -q '^@DONE' "$log" || { echo "--- end of $log:"; tail -20 "$log"; }
}

say "filling the cards"
vm_run 300 "$work/fill.log" "tagablage.job=fill" "card-vfat=$work/card-vfat.img" "card-exfat=$work/card-exfat.img" \
  "payload=$work/payload.tar:ro"
[ "$(grep -c '^@INFO card-.* filled' "$work/fill.log")" = 2 ] || die "the cards were not filled: $(grep '^@' "$work/fill.log")"

new_disk() { # SET IMAGE SIZE
  rm -f "$2"
  truncate -s "$3" "$2"
  case $1 in
  # FAT32, as a card or a stick is.
  vfat | vfat-flush) mkfs.vfat -F 32 -n ZIEL "$2" >/dev/null ;;
  exfat) mkfs.exfat -L ZIEL "$2" >/dev/null ;;
  ext4) mkfs.ext4 -q -F -L ZIEL -E lazy_itable_init=0,lazy_journal_init=0 "$2" ;;
  ntfs-3g | ntfs3) mkfs.ntfs -q -F -f -L ZIEL "$2" >/dev/null 2>&1 ;;
  esac
}

# ---- record and replay -------------------------------------------------------
# One machine for each set, TAGABLAGE_VM_JOBS (2) of them at a time, each
# with its own disks: the destination, a copy of it as it was before the
# run (the disk the log is replayed onto), the log and the snapshot's store.
step() { # WHAT SET: writes the set's line into $work/WHAT-SET.result
  local what=$1 set=$2 dir=$work/$1-$2 card=vfat size=64M t0=$SECONDS summary verdict
  pids=()
  trap '[ -n "$qemu_pid" ] && kill -9 "$qemu_pid" 2>/dev/null' EXIT
  trap 'exit 1' INT TERM
  # The card of another file system than the destination's.
  case $set in vfat*) card=exfat ;; esac
  [ "$what" = photos ] || size=48M
  local boot_image="" boot_initrd=""
  if [ "$set" = ntfs3 ] && [ -n "$ntfs3_root" ]; then
    boot_image=$ntfs3_root/boot/vmlinuz-$ntfs3_kver boot_initrd=$work/initramfs-ntfs3.gz
  fi
  mkdir -p "$dir"
  new_disk "$set" "$dir/dest.img" $size || { echo "FAIL cannot make a $set disk" > "$dir.result"; return; }
  cp --sparse=always "$dir/dest.img" "$dir/replay.img"
  # Kept, to replay the log by hand: log-replay replay log.img COPY POINTS.
  [ "${TAGABLAGE_VM_KEEP:-0}" = 1 ] && cp --sparse=always "$dir/dest.img" "$dir/before.img"
  truncate -s 512M "$dir/log.img"
  truncate -s 256M "$dir/cow.img"
  local log=$work/crash-$what-$set.log fsck_every=$fsck_every
  [ "$what" = settings ] && fsck_every=1
  if [ "$what" = flushes ]; then
    # Kept: each failing case's disk before and after the repair and after
    # the next run, on the disk "evidence".
    local keep=""
    [ "${TAGABLAGE_VM_KEEP:-0}" = 1 ] && { keep=1; truncate -s 720M "$dir/evidence.img"; }
    vm_run 3600 "$log" "tagablage.job=flushfail tagablage.keep=${keep:-0} tagablage.set=$set tagablage.card=$card tagablage.flushes=10 tagablage.hold=300 tagablage.gconv=$gconv" \
      "card-vfat=$work/card-vfat.img:ro" "card-exfat=$work/card-exfat.img:ro" "dest=$dir/dest.img" \
      "pristine=$dir/replay.img:ro" ${keep:+"evidence=$dir/evidence.img"} > "$dir.vm" 2>&1
    [ "${TAGABLAGE_VM_KEEP:-0}" = 1 ] || rm -rf "$dir"
    # FSDAMAGE: all held, but the file system the failed writes left (and
    # its repair) refused the next run. FSSHARED: all held, but the next run
    # met clusters the failed writes had left in use yet marked free, and
    # the driver gave them to a second file: the photos lost or altered are
    # those of the two files.
    local passed damaged shared
    passed=$(grep -c '^@FLUSHFAIL .* PASS ' "$log") damaged=$(grep -c '^@FLUSHFAIL .* FSDAMAGE ' "$log")
    shared=$(grep -c '^@FLUSHFAIL .* FSSHARED ' "$log")
    verdict=PASS
    [ $((passed + damaged + shared)) = 20 ] || verdict=FAIL
    echo "$verdict $passed of 20 runs with failing flushes passed, $damaged more with nothing named wrong but a next run the damaged file system refused, $shared more where the next run's files were given clusters still in use ($((SECONDS - t0))s in all)" > "$dir.result"
    return
  fi
  local attempt crashed again=""
  for attempt in 1 2; do
  stalled=0
  vm_run 3600 "$log" "tagablage.job=crash tagablage.set=$set tagablage.what=$what tagablage.card=$card tagablage.seed=$seed tagablage.prefix=$prefix tagablage.runs=$runs tagablage.all=$all tagablage.fsck=$fsck_every tagablage.saves=20 tagablage.gconv=$gconv ${TAGABLAGE_VM_TIMING:+tagablage.timing=1}" \
    "card-vfat=$work/card-vfat.img:ro" "card-exfat=$work/card-exfat.img:ro" "dest=$dir/dest.img" "log=$dir/log.img" \
    "replay=$dir/replay.img" "cow=$dir/cow.img" >> "$dir.vm" 2>&1
  # The ntfs3 set's kernel, mounting states a cut damaged, has been seen
  # to crash (slab memory found corrupt in an interrupt, at one of the
  # first points of a run): no fault the copy can have, and like a stall
  # recorded once more, said in the result.
  crashed=""
  if [ "$stalled" != 1 ] && [ "$set" = ntfs3 ] && ! grep -q '^@CRASH' "$log"; then
    crashed=$(grep -a -m1 -E 'BUG:|Oops|general protection fault|Kernel panic' "$log" | tr -d '\r' | cut -c1-160)
  fi
  [ "$stalled" = 1 ] || [ -n "$crashed" ] || break
  # Once more from the start, on fresh disks.
  if [ -n "$crashed" ]; then
    cp "$log" "$log.crashed"
    local last
    last=$(grep -a '^@POINT' "$log" | tail -1 | cut -d' ' -f3)
    again=", recorded again after the kernel crashed: ${crashed#\[*\] } (after point ${last:-none})"
    echo "the kernel crashed ($crashed): recording and replaying again" >> "$dir.vm"
  else
    echo "stalled: recording and replaying again" >> "$dir.vm"
  fi
  new_disk "$set" "$dir/dest.img" $size
  cp --sparse=always "$dir/dest.img" "$dir/replay.img"
  rm -f "$dir/log.img" "$dir/cow.img"
  truncate -s 512M "$dir/log.img"
  truncate -s 256M "$dir/cow.img"
  done
  [ "${TAGABLAGE_VM_KEEP:-0}" = 1 ] || rm -rf "$dir"
  summary=$(grep '^@CRASH' "$log" | tr -d '\r')
  verdict=PASS
  case $summary in *" failed=0 "*" replayed=same"*) ;; *) verdict=FAIL ;; esac
  # The recorded run itself must have gone through.
  grep -q "^@RECORD $set $what rc=0 " "$log" || verdict=FAIL
  [ -n "$summary" ] || summary="no result"
  echo "$verdict ${summary#@CRASH $set $what } ($((SECONDS - t0))s in all$again)" > "$dir.result"
}

plan=()
whats=" ${TAGABLAGE_VM_WHAT:-photos settings flushes} "
if [[ $whats = *" photos "* ]]; then for set in "${sets[@]}"; do plan+=("photos $set"); done; fi
# The settings file on a stick or card, beside a program kept there.
if [[ $whats = *" settings "* ]]; then for set in vfat exfat; do plan+=("settings $set"); done; fi
# Failing flushes, on each file system once.
if [[ $whats = *" flushes "* ]]; then
  for set in "${sets[@]}"; do [ "$set" = vfat-flush ] || plan+=("flushes $set"); done
fi
jobs=${TAGABLAGE_VM_JOBS:-2}
say "recording and replaying ${#plan[@]} sets, $jobs at a time"
for entry in "${plan[@]}"; do
  read -r what set <<< "$entry"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  say "$what on $set: recording, then every point"
  step "$what" "$set" &
  pids+=($!)
done
wait
failed=0
for entry in "${plan[@]}"; do
  read -r what set <<< "$entry"
  log=$work/crash-$what-$set.log
  echo "--- $what on $set"
  cat "$work/$what-$set.vm" 2>/dev/null
  grep '^@RECORD\|^@INFO' "$log" 2>/dev/null | tr -d '\r' | sed 's/^/  /'
  grep '^@POINT [^ ]* [^ ]* [^ ]* FAIL ' "$log" 2>/dev/null | tr -d '\r' | head -20 | sed 's/^/  /'
  grep '^@FLUSHFAIL' "$log" 2>/dev/null | tr -d '\r' | sed 's/^@FLUSHFAIL [^ ]* /  /'
  result=$(cat "$work/$what-$set.result" 2>/dev/null)
  echo "  ${result:-FAIL no result}"
  case $result in PASS*) ;; *) failed=1 ;; esac
done

echo
echo "crash states per set (flush: points after a flush or FUA write; same: flushes that changed nothing since the point before;"
echo "prefix: points between flushes; runs: next runs; fsck: points the read-only fsck looked at, and its verdicts: clean,"
echo "unclean (the marks of a mount never ended), lost (clusters lost), fatsdiffer, damaged; refused: states the driver would"
echo "not mount for writing as they were)"
for entry in "${plan[@]}"; do
  read -r what set <<< "$entry"
  printf '%-9s %-11s %s\n' "$what" "$set" "$(cat "$work/$what-$set.result" 2>/dev/null || echo NONE)"
done
echo "seed $seed"
exit $failed
