#!/usr/bin/env bash
# Runs tagablage-cli inside a small virtual machine with Debian's kernel, so
# that the kernel's own vfat, exfat and ext4 drivers hold the cards and the
# destinations, and power cuts are real: qemu is killed (SIGKILL) while the
# guest files photos onto a destination disk opened with cache=none, then a
# fresh boot checks every file under a photo's name against the card; and
# likewise while the guest saves the settings file over and over, then the
# settings file must hold a whole save. A destination on dm-flakey, which
# alters one byte of what is written to it, must have every wrong copy found,
# copied again, and reported when it stays wrong.
#
# Usage: run-vm-tests.sh TAGABLAGE_CLI SAMPLES_DIR SETTINGS_WRITER
# Environment: TAGABLAGE_VM_SEED (repeat a run's random choices),
#   TAGABLAGE_VM_CUTS (power cuts per file system during photo runs, 4),
#   TAGABLAGE_VM_SETTINGS_CUTS (during saves of the settings file, per FAT
#   file system, 3), TAGABLAGE_VM_ROUNDS
#   (rounds of two runs at once, 10), TAGABLAGE_VM_PHOTOS (photos on the
#   large card, 300), TAGABLAGE_VM_KEEP=1 (keep the work folder).
# Exit status: 0 every case passed, 1 a case failed, 77 skipped.
set -uo pipefail

skip() { echo "SKIP: $*"; exit 77; }
say() { printf '[%3ds] %s\n' $SECONDS "$*"; }
die() { echo "FAIL: $*" >&2; exit 1; }

cli=$(realpath "$1") samples=$(realpath "$2") writer=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
[ -x "$cli" ] || die "no program at $1"
[ -x "$writer" ] || die "no settings writer at $3"

# ---- what the machine needs --------------------------------------------
. "$here/vm-kernel.sh"
. "$here/vm-card.sh"
vm_require "qemu-system-x86_64 busybox cpio depmod modprobe dmsetup mkfs.vfat mkfs.exfat mkfs.ext4 fsck.vfat fsck.exfat e2fsck" \
  "virtio_pci virtio_blk vfat nls_cp437 nls_ascii exfat ext4 dm-flakey"

seed=${TAGABLAGE_VM_SEED:-$(( $(date +%s%N) % 1000000 ))}
cuts=${TAGABLAGE_VM_CUTS:-4}
settings_cuts=${TAGABLAGE_VM_SETTINGS_CUTS:-3}
rounds=${TAGABLAGE_VM_ROUNDS:-10}
photos=${TAGABLAGE_VM_PHOTOS:-300}
RANDOM=$seed
echo "seed $seed (repeat with TAGABLAGE_VM_SEED=$seed), kernel $kver, $cuts power cuts per file system during photo runs, $settings_cuts while saving the settings"

work=$(mktemp -d "${TMPDIR:-/var/tmp}/tagablage-vm.XXXXXX")
qemu_pid=""
cleanup() {
  [ -n "$qemu_pid" ] && kill -9 "$qemu_pid" 2>/dev/null
  if [ "${TAGABLAGE_VM_KEEP:-0}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The destination bypasses the host's page cache, so that what the guest
# wrote and flushed is what a power cut leaves; that needs O_DIRECT here.
cache=none
if ! dd if=/dev/zero of="$work/direct" bs=4096 count=1 oflag=direct status=none 2>/dev/null; then
  cache=writethrough
  echo "note: $work does not support O_DIRECT; destinations use cache=writethrough"
fi
rm -f "$work/direct"

# The checkers repair a disk a cut damaged, as a desktop's disk check would.
TAGABLAGE_VM_MODULES=dm-flakey "$here/make-initramfs.sh" "$kver" "$cli" "$here/guest.sh" "$work/initramfs.gz" "$writer" \
  "$(command -v fsck.exfat)" "$(command -v fsck.fat)" "$(command -v dmsetup)" || die "cannot build the initramfs"

# ---- the cards -------------------------------------------------------------
# big: PHOTOS real camera photos, each padded with random bytes (16-48 kB)
#      so that a run spans several batches and seconds;
# x1, x2: an IMG_0001.JPG of the same day with different bytes;
# x3: another photo of that name, size and time as x1's (one byte of its
#     camera model differs);
# x1copy: the same bytes as x1, on another card;
# flaky: photos all of 512 kB for the destination on dm-flakey, whose byte
#     8192 is never the value dm-flakey writes there.
# Each card lists its photos in EXPECTED: path below DCIM, tab, day folder.
tree=$work/tree
card_photos "$tree" "$samples" "$photos"
# Different photos differ in size and time too, as real ones do.
for card in x1:262144 x2:$((263144 + RANDOM % 4096)); do
  mkdir -p "$tree/${card%:*}/DCIM/100TEST"
  { cat "$samples/Canon_40D.jpg"; head -c "${card#*:}" /dev/urandom; } > "$tree/${card%:*}/DCIM/100TEST/IMG_0001.JPG"
  printf '100TEST/IMG_0001.JPG\t2008-05-30\n' > "$tree/${card%:*}/EXPECTED"
done
touch -d '2008-05-30 10:00:00' "$tree/x1/DCIM/100TEST/IMG_0001.JPG"
touch -d '2008-05-30 10:00:07' "$tree/x2/DCIM/100TEST/IMG_0001.JPG"
cp -a "$tree/x1" "$tree/x1copy"
cp -a "$tree/x1" "$tree/x3"
# "Canon EOS 40D" at byte 182 of that sample becomes "Canon EOS 40E".
printf 'E' | dd of="$tree/x3/DCIM/100TEST/IMG_0001.JPG" bs=1 seek=194 conv=notrunc status=none
touch -r "$tree/x1/DCIM/100TEST/IMG_0001.JPG" "$tree/x3/DCIM/100TEST/IMG_0001.JPG"
mkdir -p "$tree/flaky/DCIM/100TEST"
for i in 1 2 3 4 5 6; do
  photo=$tree/flaky/DCIM/100TEST/IMG_000$i.JPG
  { cat "$samples/Canon_40D.jpg"; head -c $((524288 - $(stat -c %s "$samples/Canon_40D.jpg"))) /dev/urandom; } > "$photo"
  printf '\000' | dd of="$photo" bs=1 seek=8192 conv=notrunc status=none
  printf '100TEST/IMG_000%d.JPG\t2008-05-30\n' "$i" >> "$tree/flaky/EXPECTED"
done
tar -c -f "$work/payload.tar" --format=ustar -C "$tree" . || die "cannot pack the cards"
echo "large card: $photos photos, $(du -sm "$tree/big" | cut -f1) MB"
rm -rf "$tree"

for cfs in vfat exfat; do
  truncate -s 192M "$work/card-$cfs.img"
done
mkfs.vfat -F 32 -n CARD "$work/card-vfat.img" >/dev/null || die "mkfs.vfat failed"
mkfs.exfat -L CARD "$work/card-exfat.img" >/dev/null || die "mkfs.exfat failed"

new_disk() { # FS IMAGE SIZE: a freshly formatted destination
  rm -f "$2"
  truncate -s "$3" "$2"
  case $1 in
  vfat) mkfs.vfat -n ZIEL "$2" >/dev/null ;;
  exfat) mkfs.exfat -L ZIEL "$2" >/dev/null ;;
  ext4) mkfs.ext4 -q -F -L ZIEL "$2" ;;
  esac
}

# ---- the machine -----------------------------------------------------------
# vm_start LOG APPEND DISK...: boots in the background (pid in qemu_pid);
# a DISK is SERIAL=FILE[:ro|:direct].
vm_start() {
  local log=$1 append=$2
  shift 2
  local args=() disk serial file mode n=0
  for disk in "$@"; do
    serial=${disk%%=*} file=${disk#*=} mode=rw
    case $file in *:ro) file=${file%:ro} mode=ro ;; *:direct) file=${file%:direct} mode=direct ;; esac
    n=$((n + 1))
    case $mode in
    ro) args+=(-drive "file=$file,format=raw,if=none,id=d$n,readonly=on") ;;
    direct) args+=(-drive "file=$file,format=raw,if=none,id=d$n,cache=$cache,aio=threads") ;;
    rw) args+=(-drive "file=$file,format=raw,if=none,id=d$n") ;;
    esac
    args+=(-device "virtio-blk-pci,drive=d$n,serial=$serial")
  done
  : > "$log"
  qemu-system-x86_64 -machine q35 -m 512M -smp 1 -nodefaults -no-reboot -display none \
    -serial "file:$log" -kernel "/boot/vmlinuz-$kver" -initrd "$work/initramfs.gz" \
    -append "console=ttyS0 quiet panic=-1 $append" "${args[@]}" &
  qemu_pid=$!
}
# vm_wait SECONDS: waits for the machine to power off; kills it after SECONDS.
# vm_wait_line LOG PATTERN: waits up to 90 s, while the machine runs, for a
# console line matching PATTERN (grep); true once it is there.
vm_wait_line() {
  local deadline=$((SECONDS + 90))
  until grep -q "$2" "$1"; do
    [ $SECONDS -lt $deadline ] && kill -0 "$qemu_pid" 2>/dev/null || break
    sleep 0.02
  done
  grep -q "$2" "$1"
}

# vm_cut: the power cut, the machine killed where it stands.
vm_cut() {
  kill -9 "$qemu_pid" 2>/dev/null
  wait "$qemu_pid" 2>/dev/null
  qemu_pid=""
}

vm_wait() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$qemu_pid" 2>/dev/null; do
    if [ $SECONDS -ge $deadline ]; then
      kill -9 "$qemu_pid"
      wait "$qemu_pid" 2>/dev/null
      qemu_pid=""
      return 1
    fi
    sleep 0.2
  done
  wait "$qemu_pid" 2>/dev/null
  qemu_pid=""
}
vm_run() { # TIMEOUT LOG APPEND DISK...
  local timeout=$1
  shift
  vm_start "$@"
  vm_wait "$timeout" || echo "the machine did not finish within ${timeout}s: $1"
  grep -q '^@DONE' "$1" || { echo "--- end of $1:"; tail -20 "$1"; }
}

cards=("card-vfat=$work/card-vfat.img" "card-exfat=$work/card-exfat.img")
declare -A result detail corrupt

say "filling the cards"
vm_run 300 "$work/fill.log" "tagablage.job=fill" "${cards[@]}" "payload=$work/payload.tar:ro"
[ "$(grep -c '^@INFO card-.* filled' "$work/fill.log")" = 2 ] || die "the cards were not filled: $(grep '^@' "$work/fill.log")"

# The card each destination is filled from in the cases that use one card:
# always another file system than the destination's.
declare -A card_for=([vfat]=exfat [exfat]=vfat [ext4]=vfat)
declare -A first_took
cases=(first_run_vfat_card second_run_vfat_card first_run_exfat_card second_run_exfat_card
       same_name_other_photo same_size_and_time_other_photo race_other_photo race_same_photo killed_mid_copy full_disk
       corrupt_none corrupt_some corrupt_first corrupt_every)
filesystems=(vfat exfat ext4)
# The settings file on a stick or card, beside a program kept there.
settings_filesystems=(vfat exfat)

ro_cards=("card-vfat=$work/card-vfat.img:ro" "card-exfat=$work/card-exfat.img:ro")
for fs in "${filesystems[@]}"; do
  # RANDOM is drawn here, not inside $( ): a subshell reseeds it.
  r=$RANDOM
  kill_fraction=$(awk -v r="$r" 'BEGIN { printf "%.2f", 0.1 + 0.8 * r / 32768 }')
  say "cases on $fs (card ${card_for[$fs]}, kill after $kill_fraction of a first run's time)"
  new_disk "$fs" "$work/dest.img" 384M
  new_disk "$fs" "$work/small.img" 4M
  new_disk "$fs" "$work/flaky.img" 64M
  # Its inode tables and journal written now, not by the kernel in large
  # writes that dm-flakey would alter.
  [ "$fs" = ext4 ] && mkfs.ext4 -q -F -L ZIEL -E lazy_itable_init=0,lazy_journal_init=0 "$work/flaky.img"
  log=$work/cases-$fs.log
  vm_run 240 "$log" "tagablage.job=cases tagablage.fs=$fs tagablage.card=${card_for[$fs]} tagablage.rounds=$rounds tagablage.kill=$kill_fraction" \
    "${ro_cards[@]}" "dest=$work/dest.img:direct" "small=$work/small.img:direct" "flaky=$work/flaky.img:direct"
  grep '^@CASE\|^@TIME' "$log" | sed 's/^/  /'
  while read -r _ cfs way caught retried reported wrong; do
    corrupt[$cfs,$way]="$caught/$retried/$reported"
    [ "${wrong:-0}" = 0 ] || corrupt[$cfs,$way]="${corrupt[$cfs,$way]} $wrong WRONG"
  done < <(grep '^@CORRUPT' "$log" | tr -d '\r')
  while read -r _ cfs name verdict rest; do
    result[$cfs,$name]=$verdict detail[$cfs,$name]=$rest
  done < <(grep '^@CASE' "$log")
  first_took[$fs]=$(awk -v c="first_run_${card_for[$fs]}" '$1 == "@TIME" && $3 == c { print $4 }' "$log")
  rm -f "$work/dest.img" "$work/small.img" "$work/flaky.img"
done

# ---- power cuts ------------------------------------------------------------
# Each boot checks the disk the previous cut left, then starts the next run
# or the next saves; qemu is killed at a random moment after they started.
#
# Photo runs: the moments of a file system's cuts are spread over the length
# of its run, so that they fall before, during and after the publishing of a
# batch: each file system's first run here is not cut but timed (its
# destination is checked all the same), and any run a cut came too late for
# is timed too.
#
# Settings: the writer saves the settings file over and over; the cut comes
# at a random moment within settings_span seconds after the first save
# returned. A save takes milliseconds, so the moment falls in any phase of
# one. The next boot must find the last save that returned or a later one,
# whole, and must be able to save again.
say "power cuts"
settings_span=1.5
plan=()
for fs in ext4 vfat exfat; do
  for i in $(seq 0 "$cuts"); do plan+=("photos $fs $i"); done
done
for fs in "${settings_filesystems[@]}"; do
  for i in $(seq "$settings_cuts"); do plan+=("settings $fs $i"); done
done
plan+=("")   # a last boot that only checks
declare -A run_length cut_pass cut_total cut_lines
for fs in "${filesystems[@]}"; do run_length[$fs]=${first_took[$fs]:-5}; done
prev_kind="" prev_fs="" prev_img="" prev_note="" prev_saved=0 prev_damaged=0 k=0
for step in "${plan[@]}"; do
  read -r kind fs i <<< "$step"
  log=$work/cut-$k.log
  append="tagablage.job=cut tagablage.card=${card_for[${fs:-vfat}]}"
  disks=("${ro_cards[@]}")
  # Writable: mounting ext4 replays its journal, and the settings are saved again.
  case $prev_kind in
  photos) append="$append tagablage.check=$prev_fs tagablage.damaged=$prev_damaged" ;;
  settings) append="$append tagablage.setcheck=$prev_fs tagablage.saved=$prev_saved" ;;
  esac
  [ -n "$prev_kind" ] && disks+=("check=$prev_img:direct")
  img=$work/cut-$k.img
  r=$RANDOM
  case $kind in
  photos)
    moment=$(awk -v i="$i" -v n="$cuts" -v d="${run_length[$fs]}" -v r="$r" \
      'BEGIN { printf "%.2f", (i - 1 + r / 32768) / n * 1.1 * d }')
    [ "$i" = 0 ] && moment=""
    new_disk "$fs" "$img" 256M
    append="$append tagablage.run=$fs"
    disks+=("run=$img:direct")
    ;;
  settings)
    moment=$(awk -v s="$settings_span" -v r="$r" 'BEGIN { printf "%.2f", s * r / 32768 }')
    # A small disk, as a stick or card; FAT32, as cards are.
    case $fs in
    vfat) rm -f "$img"; truncate -s 64M "$img"; mkfs.vfat -F 32 -n ZIEL "$img" >/dev/null ;;
    *) new_disk "$fs" "$img" 64M ;;
    esac
    append="$append tagablage.save=$fs"
    disks+=("run=$img:direct")
    ;;
  esac
  vm_start "$log" "$append" "${disks[@]}"
  note="" saved=0
  case $kind in
  photos)
    started=false
    vm_wait_line "$log" '^@RUN-START' && started=true
    if [ "$i" = 0 ]; then
      vm_wait 90
      note="not cut"
      if end=$(grep '^@RUN-END' "$log"); then
        read -r _ _ took _ <<< "$end"
        run_length[$fs]=$took
        note="not cut: the run took ${took}s"
      fi
    elif $started; then
      sleep "$moment"
      vm_cut
      note="cut ${moment}s after the run started"
      if end=$(grep '^@RUN-END' "$log"); then
        read -r _ _ took _ <<< "$end"
        run_length[$fs]=$took
        note="$note, after its end (the run took ${took}s)"
      fi
    else
      vm_wait 5
      note="the run did not start: $(grep '^@' "$log" | tail -2 | tr '\n' ' ')"
    fi
    ;;
  settings)
    vm_wait_line "$log" '^@SAVED \|^@SAVE-FAILED\|^@SAVE-END'
    if grep -q '^@SAVED ' "$log"; then
      sleep "$moment"
      vm_cut""
      # The last save the guest said had returned; a line the cut broke off
      # does not count.
      saved=$(awk '{ sub(/\r$/, "") } $1 == "@SAVED" && $3 == "done" { n = $2 } END { print n + 0 }' "$log")
      note="cut ${moment}s after the first save returned: after save $saved"
      grep -q '^@SAVE-FAILED\|^@SAVE-END' "$log" && note="$note; the saves had ended: $(grep '^@SAVE' "$log" | tail -1 | tr -d '\r')"
    else
      vm_wait 5
      note="no save returned: $(grep '^@' "$log" | tail -2 | tr -d '\r' | tr '\n' ' ')"
    fi
    ;;
  *)
    vm_wait 90 || echo "  the last check did not finish"
    ;;
  esac
  # The previous cut's disk, as this boot found it.
  if [ -n "$prev_kind" ]; then
    tag=CUT
    [ "$prev_kind" = settings ] && tag=SETCUT
    line=$(grep "^@$tag $prev_fs " "$log" | head -1 | tr -d '\r')
    verdict=$(echo "$line" | cut -d' ' -f3)
    if [ -n "$verdict" ]; then found=${line#@$tag $prev_fs $verdict }
    else verdict=FAIL found="no check result: $(grep '^@' "$log" | tail -2 | tr '\n' ' ')"; fi
    key="$prev_kind,$prev_fs"
    cut_total[$key]=$(( ${cut_total[$key]:-0} + 1 ))
    [ "$verdict" = PASS ] && cut_pass[$key]=$(( ${cut_pass[$key]:-0} + 1 ))
    text="$verdict: $prev_note; $found"
    say "  $prev_fs $prev_kind $text"
    cut_lines[$key]="${cut_lines[$key]:-}"$'\n'"  $text"
    rm -f "$prev_img"
  fi
  prev_kind=$kind prev_fs=$fs prev_img=$img prev_saved=$saved
  if [ -n "$kind" ]; then
    # What the file system's own checker sees, before anything repairs it.
    case $fs in
    vfat) fsck_out=$(fsck.vfat -n "$img" 2>&1) ;;
    exfat) fsck_out=$(fsck.exfat -n "$img" 2>&1) ;;
    ext4) fsck_out=$(e2fsck -n "$img" 2>&1) ;;
    esac
    fsck_rc=$?
    # A FAT file system the cut left mounted carries the marks of that: the
    # dirty bit (FAT32 also in its boot sector, which then differs from the
    # backup there) and, on FAT32, a free count written only on unmount.
    # No fault of its own.
    fsck_rest=$(echo "$fsck_out" | grep -v "^fsck\|^exfatprogs\|^e2fsck [0-9]\|$img" |
      grep -v "^Dirty bit\|dirty bit\.$\|differences between boot sector\|mostly harmless\|^  65:01/00$\|^Free cluster summary wrong\|^ *Auto-correcting\.$\|Not automatically fixing\|^Leaving filesystem unchanged\|^ *$")
    fsck_note="fsck -n: clean" prev_damaged=0
    if [ $fsck_rc != 0 ]; then
      if [ -z "$fsck_rest" ] && [ "$fs" = vfat ]; then fsck_note="fsck -n: clean but for the marks of a mount never ended"
      else
        fsck_note="fsck -n: rc $fsck_rc, $(echo "$fsck_rest" | head -2 | tr '\n' ' ' | cut -c1-120)"
        prev_damaged=1
      fi
    fi
    prev_note="$note; $fsck_note"
  fi
  k=$((k + 1))
done
for fs in "${filesystems[@]}"; do
  total=${cut_total[photos,$fs]:-0} pass=${cut_pass[photos,$fs]:-0}
  if [ "$total" -gt 0 ] && [ "$pass" = "$total" ]; then result[$fs,power_cut]=PASS; else result[$fs,power_cut]=FAIL; fi
  detail[$fs,power_cut]="$pass of $total destinations had every named photo whole ($cuts cut, 1 not)"
  result[$fs,settings_power_cut]=-
done
for fs in "${settings_filesystems[@]}"; do
  total=${cut_total[settings,$fs]:-0} pass=${cut_pass[settings,$fs]:-0}
  if [ "$total" -gt 0 ] && [ "$pass" = "$total" ]; then result[$fs,settings_power_cut]=PASS; else result[$fs,settings_power_cut]=FAIL; fi
  detail[$fs,settings_power_cut]="$pass of $total settings files held a whole save, no older than the last one returned, and took the next saves"
done
cases+=(power_cut settings_power_cut)

# ---- the table -------------------------------------------------------------
failed=0
echo
printf '%-32s' "case"; printf ' %-6s' "${filesystems[@]}"; echo
for name in "${cases[@]}"; do
  printf '%-32s' "$name"
  for fs in "${filesystems[@]}"; do
    r=${result[$fs,$name]:-NONE}
    printf ' %-6s' "$r"
    [ "$r" = PASS ] || [ "$r" = - ] || failed=1
  done
  echo
done
echo "(NONE: the machine gave no result for that case; -: not run on that file system)"
echo
echo "dm-flakey under the destination: copies found wrong / photos copied again / reported as different (N WRONG: N photos named with other bytes than the card)"
printf '%-32s' "way of corrupting"; printf ' %-16s' "${filesystems[@]}"; echo
for way in none some first every; do
  case $way in
  none) what="none (never down)" ;;
  some) what="some (down every other s)" ;;
  first) what="each photo's first copy" ;;
  every) what="every write" ;;
  esac
  printf '%-32s' "$what"
  for fs in "${filesystems[@]}"; do printf ' %-16s' "${corrupt[$fs,$way]:-NONE}"; done
  echo
done
echo
for name in "${cases[@]}"; do
  for fs in "${filesystems[@]}"; do
    [ "${result[$fs,$name]:-}" = - ] && continue
    echo "$fs $name: ${result[$fs,$name]:-NONE} ${detail[$fs,$name]:-}"
  done
done
for fs in "${filesystems[@]}"; do
  echo "$fs power cuts:${cut_lines[photos,$fs]:- none}"
done
for fs in "${settings_filesystems[@]}"; do
  echo "$fs settings power cuts:${cut_lines[settings,$fs]:- none}"
done
echo "seed $seed"
exit $failed
