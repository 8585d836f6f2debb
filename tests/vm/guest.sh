#!/bin/busybox sh
# /init of the test machine. The kernel command line says what to do
# (tagablage.job=...); disks are found by their serial (card-vfat,
# card-exfat, payload, dest, small, flaky, check, run, script; log, replay,
# cow and pristine for the crash states; hdd and ssd for the benchmark). Results go to the serial console as lines starting with "@",
# read by run-vm-tests.sh and tools/bench/vm-bench.sh:
#   @CASE <dest fs> <case> PASS|FAIL <detail>
#   @TIME <dest fs> <what> <seconds>
#   @CUT <fs> PASS|FAIL <detail>       (a destination after a power cut)
#   @RUN-START / @RUN-END <rc> <seconds> <counts>   (the run a power cut ends)
#   @SAVED <n> done                    (the settings writer: save n returned)
#   @SAVE-FAILED <n> <why> / @SAVE-END (the saves a power cut ends)
#   @SETCUT <fs> PASS|FAIL <detail>    (a settings file after a power cut)
#   @CORRUPT <dest fs> <way> <copies found wrong> <copied again> <reported> <wrongly named>
#   @RECORD <set> <what> rc=<rc> ...   (the run recorded under dm-log-writes)
#   @POINT <set> <entry> <flags> PASS|FAIL <mark>; <detail>   (one crash state)
#   @CRASH <set> <what> flush=<n> ... (the crash states of a recording, counted)
#   @FLUSHFAIL <set> lasting|passing <n> PASS|FSDAMAGE|FSSHARED|FAIL <detail>
#                                      (a run whose flushes fail from the nth on)
#   @BENCH <card> <dest> <what> <run> <seconds>   (the benchmark's timings)
#   @DONE                              (the job ran to its end)

. /etc/guest-start.sh
for module in virtio_pci virtio_blk crc32c_generic vfat nls_cp437 nls_ascii nls_utf8 nls_iso8859-1 exfat ext4; do
  modprobe "$module" || echo "@INFO modprobe $module failed"
done

arg() { # NAME: the value of tagablage.NAME on the kernel command line
  for word in $(cat /proc/cmdline); do
    case $word in tagablage.$1=*) echo "${word#*=}"; return ;; esac
  done
}

disk() { # SERIAL: its device, once the virtio driver has found it
  local b
  for _ in $(seq 50); do
    for b in /sys/block/vd*; do
      [ -e "$b/serial" ] && [ "$(cat "$b/serial")" = "$1" ] && { echo "/dev/${b##*/}"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

mount_disk() { # SERIAL FS DIR [OPTIONS]
  local dev
  dev=$(disk "$1") || { echo "@INFO no disk $1"; return 1; }
  mkdir -p "$3"
  mount -t "$2" ${4:+-o "$4"} "$dev" "$3"
}

now() { cut -d' ' -f1 /proc/uptime; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }

finish() {
  echo "@DONE"
  sync
  poweroff -f
}

# ---- what a destination holds ----------------------------------------
# card_table CARD...: one line per photo on the cards, from each card's
# EXPECTED list (path below DCIM, tab, day folder):
#   C <md5> <size> <day> <name> <card path>
card_table() {
  local card table
  for card in "$@"; do
    # The cards are read-only: their table is made once. One md5sum and
    # one stat for all photos, as each process costs much under emulation.
    table=/tmp/table$(echo "$card" | tr / _)
    [ -s "$table" ] && { cat "$table"; continue; }
    (cd "$card/DCIM" && md5sum $(cut -f1 ../EXPECTED) && stat -c 'S %s %n' $(cut -f1 ../EXPECTED) && sed 's/^/E /' ../EXPECTED) |
      awk -v card="$card" '
        $1 == "S" { size[$3] = $2; next }
        $1 == "E" { rel[++n] = $2; day[$2] = $3; next }
        { hash[$2] = $1 }
        END {
          for (i = 1; i <= n; i++) {
            r = rel[i]; name = r; sub(/.*\//, "", name)
            print "C", hash[r], size[r], day[r], name, card "/DCIM/" r
          }
        }' > "$table"
    cat "$table"
  done
}

# verify DEST CARD...: compares every file below DEST with the cards and
# prints one line per finding:
#   OK <path> <mode>          a photo under its name or NAME_n, identical
#   BAD <path> <why>          under a photo's name but empty, short or other bytes
#   STRAY <path>              anything else: temporaries, hidden or unknown files
#   MISSING <card path>       a card photo with no identical copy in its day folder
#   TWICE <card path>         a card photo filed more than once
verify() {
  local dest=$1
  shift
  {
    card_table "$@"
    (cd "$dest" && find . -type f -exec md5sum {} + | sed 's|^\([0-9a-f]*\)  \./|H \1 |')
    (cd "$dest" && find . -type f -exec stat -c 'S %a %s %n' {} + | sed 's| \./| |')
  } | awk '
    $1 == "C" { want[$5] = want[$5] " " $2 " "; size[$2] = $3; day[$2] = $4; path[$2] = $6; next }
    $1 == "H" { hash[$3] = $2; next }
    $1 == "S" { mode[$4] = $2; bytes[$4] = $3; files[++n] = $4; next }
    END {
      for (i = 1; i <= n; i++) {
        p = files[i]; h = hash[p]
        k = split(p, part, "/")
        if (k != 2 || part[1] !~ /^([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]|YYYY-MM-DD)$/ || part[2] ~ /^\./) {
          print "STRAY " p; continue
        }
        name = part[2]
        if (!(name in want) && match(name, /_[0-9]+\.[^.]*$/))
          name = substr(name, 1, RSTART - 1) substr(name, index(substr(name, RSTART), ".") + RSTART - 1)
        if (!(name in want)) { print "STRAY " p; continue }
        if (index(want[name], " " h " ")) {
          if (day[h] != part[1]) { print "BAD " p " filed under the wrong day"; continue }
          print "OK " p " " mode[p]; seen[h]++; continue
        }
        if (bytes[p] == 0) { print "BAD " p " empty"; continue }
        split(want[name], cand, " ")
        if (bytes[p] < size[cand[1]]) print "BAD " p " short: " bytes[p] " of " size[cand[1]] " bytes"
        else print "BAD " p " other bytes (" bytes[p] " bytes)"
      }
      for (h in path) {
        if (!(h in seen)) print "MISSING " path[h]
        else if (seen[h] > 1) print "TWICE " path[h]
      }
    }'
}

# ---- cases -------------------------------------------------------------
problems=""
problem() { problems="$problems; $*"; }
begin_case() { case_name=$1; problems=""; }
end_case() { # DETAIL when it passed
  if [ -z "$problems" ]; then
    echo "@CASE $fs $case_name PASS $*"
  else
    echo "@CASE $fs $case_name FAIL $(echo "${problems#; }" | cut -c1-600)"
  fi
}

# run_cli NAME SOURCE DEST: runs the program; NAME.rc, NAME.out, NAME.err
run_cli() {
  timeout -s KILL 300 tagablage-cli "$2" "$3" > "/tmp/$1.out" 2> "/tmp/$1.err"
  echo $? > "/tmp/$1.rc"
}
rc() { cat "/tmp/$1.rc"; }
count() { sed -n "s/^$2: *//p" "/tmp/$1.out"; }
counts() { echo "rc=$(rc "$1") gefunden=$(count "$1" gefunden) kopiert=$(count "$1" kopiert) vorhanden=$(count "$1" vorhanden) fehlgeschlagen=$(count "$1" fehlgeschlagen)"; }
expect_counts() { # NAME RC FOUND COPIED PRESENT FAILED ("-" = any)
  local got
  got="$(rc "$1") $(count "$1" gefunden) $(count "$1" kopiert) $(count "$1" vorhanden) $(count "$1" fehlgeschlagen)"
  set -- "$1" "$2" "$3" "$4" "$5" "$6"
  local want="$2 $3 $4 $5 $6" i=0 w g ok=1
  for w in $want; do
    i=$((i + 1)); g=$(echo "$got" | cut -d' ' -f$i)
    [ "$w" = - ] || [ "$w" = "$g" ] || ok=0
  done
  [ $ok = 1 ] || problem "$1: $(counts "$1") (expected rc gefunden kopiert vorhanden fehlgeschlagen = $want) $(head -c 200 "/tmp/$1.err")"
}
findings() { grep -c "^$1 " "$2" || true; }
# only_refusals NAME: every message of the run NAME is the file system
# refusing it (EIO, read-only, EINVAL) or the closing line that says so.
only_refusals() {
  ! grep '^tagablage-cli: ' "/tmp/$1.err" |
    grep -qv 'Input/output error\|Read-only file system\|Invalid argument\|der Lauf wurde beendet\|nicht alle Fotos'
}
expect_none() { # KIND REPORT
  local n
  n=$(findings "$1" "$2")
  [ "$n" = 0 ] || problem "$n $1: $(grep "^$1 " "$2" | head -3 | tr '\n' ' ')"
}
photos_on() { wc -l < "$1/EXPECTED"; }

check_filed() { # NAME DEST CARD...: every photo there once, identical, read-only, nothing else
  local name=$1 dest=$2
  shift 2
  verify "$dest" "$@" > "/tmp/$name.verify"
  for kind in BAD STRAY MISSING TWICE; do expect_none $kind "/tmp/$name.verify"; done
  local writable
  writable=$(awk '$1 == "OK" && $3 ~ /[2367]/' "/tmp/$name.verify" | wc -l)
  [ "$writable" = 0 ] || problem "$writable copies writable: $(awk '$1 == "OK" && $3 ~ /[2367]/ { print $2, $3 }' "/tmp/$name.verify" | head -2 | tr '\n' ' ')"
}

write_sectors() { sync; awk '{ print $7 }' "/sys/block/${1#/dev/}/stat"; }
listing() { (cd "$1" && find . -exec stat -c '%n %s %Y %a' {} + | sort); }

case_first_second() { # CARD_FS
  local card=/card-$1/big dest=/dest/first-$1 n before after
  n=$(photos_on "$card")
  begin_case "first_run_${1}_card"
  local t0
  t0=$(now)
  run_cli first-$1 "$card" "$dest"
  local took
  took=$(since "$t0")
  echo "@TIME $fs first_run_$1 $took"
  eval "first_took_$1=$took"
  expect_counts first-$1 0 "$n" "$n" 0 0
  check_filed first-$1 "$dest" "$card"
  end_case "$n photos in ${took}s"

  begin_case "second_run_${1}_card"
  # Reading a photo makes FAT write its access date (relatime, as desktops
  # mount); that is the kernel's write, not the program's.
  mount -o remount,noatime /dest
  listing "$dest" > /tmp/before.list
  before=$(write_sectors "$dest_dev")
  run_cli second-$1 "$card" "$dest"
  after=$(write_sectors "$dest_dev")
  listing "$dest" > /tmp/after.list
  expect_counts second-$1 0 "$n" 0 "$n" 0
  cmp -s /tmp/before.list /tmp/after.list || problem "the destination changed: $(diff /tmp/before.list /tmp/after.list | grep '^[-+][^-+]' | head -3 | tr '\n' ' ')"
  [ "$before" = "$after" ] || problem "$((after - before)) sectors written to the destination disk"
  mount -o remount,relatime /dest
  end_case "all $n present, 0 sectors written"
}

case_same_name() { # CASE SECOND_CARD: the first card's photo, then the other one of that name
  local dest=/dest/$1
  begin_case "$1"
  run_cli same1 "$cards/x1" "$dest"
  run_cli same2 "$cards/$2" "$dest"
  expect_counts same1 0 1 1 0 0
  expect_counts same2 0 1 1 0 0
  check_filed same "$dest" "$cards/x1" "$cards/$2"
  cmp -s "$dest/2008-05-30/IMG_0001.JPG" "$cards/x1/DCIM/100TEST/IMG_0001.JPG" || problem "IMG_0001.JPG is not the first card's photo"
  cmp -s "$dest/2008-05-30/IMG_0001_1.JPG" "$cards/$2/DCIM/100TEST/IMG_0001.JPG" || problem "IMG_0001_1.JPG is not the second card's photo"
  end_case "$(ls "$dest/2008-05-30" | tr '\n' ' ')"
}

# Two runs started together into one folder, ROUNDS times over.
case_race() { # CASE SECOND_CARD ROUNDS
  local name=$1 second=$2 rounds=$3 r p1 p2 both=0 failed=0 detail
  begin_case "$name"
  for r in $(seq "$rounds"); do
    local dest=/dest/$name-$r before=$problems
    # The destination exists, as a photo folder does; the day folder does not.
    mkdir -p "$dest"
    run_cli ra "$cards/x1" "$dest" &
    p1=$!
    run_cli rb "$cards/$second" "$dest" &
    p2=$!
    wait $p1
    wait $p2
    if [ "$second" = x2 ]; then
      # Different photos: both are copied, one under NAME_1.
      expect_counts ra 0 1 1 0 0
      expect_counts rb 0 1 1 0 0
      check_filed race "$dest" "$cards/x1" "$cards/x2"
    else
      # The same photo: it lands once; each run copied it or found it.
      expect_counts ra 0 1 - - 0
      expect_counts rb 0 1 - - 0
      [ $(($(count ra kopiert) + $(count ra vorhanden))) = 1 ] || problem "run a: $(counts ra)"
      [ $(($(count rb kopiert) + $(count rb vorhanden))) = 1 ] || problem "run b: $(counts rb)"
      [ $(($(count ra kopiert) + $(count rb kopiert))) -ge 1 ] || problem "neither run copied: $(counts ra) / $(counts rb)"
      [ $(($(count ra kopiert) + $(count rb kopiert))) = 2 ] && both=$((both + 1))
      check_filed race "$dest" "$cards/x1" "$cards/x1copy"
    fi
    [ "$problems" = "$before" ] || { failed=$((failed + 1)); problems="$problems (round $r)"; }
  done
  detail="$rounds rounds"
  [ "$second" = x2 ] || detail="$detail, $both with both runs saying kopiert: 1"
  [ $failed = 0 ] || problem "$failed of $rounds rounds failed"
  end_case "$detail"
}

case_killed() { # FRACTION of the first run's time, when the run is killed
  local card=$cards/big dest n delay pid state killed=0 attempt
  n=$(photos_on "$card")
  begin_case killed_mid_copy
  delay=$(awk -v f="$1" -v d="$first_took" 'BEGIN { printf "%.2f", f * d }')
  # A run that ended before the kill tests nothing: try again sooner.
  for attempt in 1 2 3; do
    dest=/dest/killed-$attempt
    tagablage-cli "$card" "$dest" > /tmp/killed.out 2>&1 &
    pid=$!
    sleep "$delay"
    if grep -q '^State:.*[RSD]' "/proc/$pid/status" 2>/dev/null; then
      kill -9 $pid
      killed=1
    fi
    wait $pid
    [ $killed = 1 ] && break
    delay=$(awk -v d="$delay" 'BEGIN { printf "%.2f", d / 3 }')
  done
  [ $killed = 1 ] || problem "every run ended before it could be killed (last after ${delay}s)"
  verify "$dest" "$card" > /tmp/killed.verify
  state="killed after ${delay}s: $(findings OK /tmp/killed.verify) named, $(findings STRAY /tmp/killed.verify) temporaries"
  expect_none BAD /tmp/killed.verify
  run_cli rerun "$card" "$dest"
  expect_counts rerun 0 "$n" - - 0
  [ $(($(count rerun kopiert) + $(count rerun vorhanden))) = "$n" ] || problem "rerun: $(counts rerun)"
  check_filed rerun "$dest" "$card"
  end_case "$state; the next run: $(counts rerun)"
}

case_full() {
  local card=$cards/big dest=/small/Fotos n named
  n=$(photos_on "$card")
  begin_case full_disk
  mount_disk small "$fs" /small || { problem "cannot mount the small disk"; end_case; return; }
  run_cli full "$card" "$dest"
  # The run ends at the first copy the full disk refuses, with one message
  # for the cause (none per photo); what it found adds up.
  expect_counts full 1 - - 0 -
  [ "$(count full fehlgeschlagen)" -ge 1 ] 2>/dev/null || problem "no failure reported: $(counts full)"
  [ $(($(count full kopiert) + $(count full fehlgeschlagen))) = "$(count full gefunden)" ] ||
    problem "counts do not add up: $(counts full)"
  grep -q "in ZIEL kann nicht kopiert werden" /tmp/full.err || problem "no message for the cause: $(head -c 200 /tmp/full.err)"
  ! grep -q "nicht kopiert:" /tmp/full.err || problem "a message per photo: $(head -c 200 /tmp/full.err)"
  verify "$dest" "$card" > /tmp/full.verify
  for kind in BAD STRAY TWICE; do expect_none $kind /tmp/full.verify; done
  named=$(findings OK /tmp/full.verify)
  [ "$named" = "$(count full kopiert)" ] || problem "$named photos named but the run says $(counts full)"
  end_case "$(counts full), $named named, $(df -k /small | awk 'NR == 2 { print $4 }') kB left"
  umount /small
}

# ---- a destination that alters what is written ------------------------------
# dm-flakey under the disk "flaky" replaces byte FLAKY_BYTE of each write
# it is handed while it is "down": the file systems' own records go in
# single blocks, shorter than that, and stay whole; a photo's data, in larger
# writes, gets one wrong byte. The photos of the card "flaky" are all of one
# size, so the bytes read from the disk during a run tell how many copies
# were read back: every copy once, a copy found wrong and copied again twice.
# That count is what shows the cache was dropped: Debian's 6.1 dm-flakey
# alters the written page itself, so a cached read would see the wrong byte
# too.
flaky_byte=8193
flaky_value=255

# case_corrupt WAY: none (never down during the run), some (down every other
# second, the run started as a down second begins), first (down until the
# first copy of every photo is written, then a plain device: every photo is
# copied again, and filed where its second copy met the plain device) or
# every (always down: every copy is wrong).
case_corrupt() {
  local way=$1 card=$cards/flaky dev dm sectors up down dmstat before after n size attempts retried reported missing named
  local made pid written
  begin_case "corrupt_$way"
  case $way in
  none) up=3600 down=1 ;;
  some) up=1 down=1 ;;
  first | every) up=0 down=3600 ;;
  esac
  n=$(photos_on "$card")
  size=$(stat -c %s "$card/DCIM/$(head -1 "$card/EXPECTED" | cut -f1)")
  dev=$(disk flaky) || { problem "no disk flaky"; end_case; return; }
  sectors=$(cat "/sys/block/${dev#/dev/}/size")
  if ! dmsetup create flaky --noudevsync \
      --table "0 $sectors flakey $dev 0 $up $down 5 corrupt_bio_byte $flaky_byte w $flaky_value 0" > /tmp/dm.out 2>&1 ||
     ! made=$(now) || ! dm=dm-$(dmsetup info -c --noheadings -o minor flaky | tr -d ' ') || ! mkdir -p /flaky ||
     ! mount -t "$fs" "/dev/$dm" /flaky; then
    problem "cannot put the destination on dm-flakey: $(head -c 200 /tmp/dm.out)"
    dmsetup remove flaky > /dev/null 2>&1
    end_case
    return
  fi
  dmstat=/sys/block/$dm/stat
  before=$(awk '{ print $3 }' "$dmstat")
  case $way in
  some)
    # dm-flakey counts its seconds from the table's making, a moment
    # before it returned: the run starts as the first down second begins,
    # or within it.
    sleep "$(awk -v m="$made" -v t="$(now)" 'BEGIN { p = (t - m) % 2; d = p < 1 ? 1.05 - p : p > 1.2 ? 3.05 - p : 0; printf "%.2f", d }')"
    run_cli corrupt "$card" "/flaky/$way"
    ;;
  first)
    run_cli corrupt "$card" "/flaky/$way" &
    pid=$!
    read -r _ _ _ _ _ _ written _ < "$dmstat"
    local target=$((written + n * size / 512))
    while kill -0 $pid 2> /dev/null; do
      read -r _ _ _ _ _ _ written _ < "$dmstat"
      [ "$written" -ge "$target" ] && break
      sleep 0.005
    done
    # Held while the device is swapped, so that what the run writes after
    # the hold meets the plain device, however slow dmsetup is.
    kill -STOP $pid 2> /dev/null
    dmsetup load flaky --table "0 $sectors linear $dev 0" && dmsetup resume --noudevsync flaky ||
      problem "cannot take dm-flakey away"
    kill -CONT $pid 2> /dev/null
    wait $pid
    ;;
  *) run_cli corrupt "$card" "/flaky/$way" ;;
  esac
  after=$(awk '{ print $3 }' "$dmstat")
  umount /flaky
  dmsetup remove flaky
  # What is on the disk, read without dm-flakey and with nothing cached.
  mount -t "$fs" "$dev" /flaky || { problem "the destination does not mount after the run"; end_case; return; }
  verify "/flaky/$way" "$card" > /tmp/corrupt.verify
  umount /flaky
  for kind in BAD STRAY TWICE; do expect_none $kind /tmp/corrupt.verify; done
  named=$(findings OK /tmp/corrupt.verify)
  missing=$(findings MISSING /tmp/corrupt.verify)
  reported=$(grep -c "Die Kopie weicht vom Foto auf der Karte ab" /tmp/corrupt.err)
  attempts=$(awk -v b="$before" -v a="$after" -v s="$size" 'BEGIN { printf "%d", (a - b) * 512 / s + 0.5 }')
  retried=$((attempts - n))
  # Each photo missing is one reported as different, and nothing else fails.
  [ "$missing" = "$reported" ] || problem "$missing photos missing but $reported reported as different: $(head -c 300 /tmp/corrupt.err)"
  expect_counts corrupt "$([ "$reported" = 0 ] && echo 0 || echo 1)" "$n" "$named" 0 "$reported"
  # The cache really dropped: every copy was read back from the disk, the
  # one of a photo copied again too.
  [ "$attempts" -ge $((n + reported)) ] ||
    problem "$(((after - before) / 2048)) MB read back from the disk for $((n * size >> 20)) MB of photos"
  [ "$retried" -ge "$reported" ] || retried=$reported
  case $way in
  none) [ "$reported" = 0 ] || problem "$reported reported on a disk that altered nothing" ;;
  # Whether a photo's second copy still meets dm-flakey depends on how soon
  # the device is swapped after the batch's read-back; the host's corruption
  # test shows a copy made again and then filed exact, deterministically.
  first) [ "$retried" -ge 1 ] || problem "nothing copied again on a disk that altered the first copies" ;;
  every) [ "$named" = 0 ] && [ "$reported" = "$n" ] || problem "$named named, $reported reported on a disk that alters every copy" ;;
  esac
  # Copies found wrong: every first copy copied again, and every second one reported.
  echo "@CORRUPT $fs $way $((retried + reported)) $retried $reported $(findings BAD /tmp/corrupt.verify)"
  end_case "$((retried + reported)) copies found wrong, $retried photos copied again, $reported reported, $named named and exact; $(((after - before) / 2048)) MB read back for $((n * size >> 20)) MB of photos"
}

# ---- power cuts ----------------------------------------------------------
# The destination of a run that a power cut ended: every file under a
# photo's name must be the card's photo, whole.
check_cut() {
  local cfs=$1 card=$cards/big n
  n=$(photos_on "$card")
  mount_disk check "$cfs" /check || { echo "@CUT $cfs FAIL the destination does not mount"; return; }
  if [ ! -d /check/Fotos ]; then
    echo "@CUT $cfs PASS no folder yet: 0 of $n named"
  else
    verify /check/Fotos "$card" > /tmp/cut.verify
    problems=""
    expect_none BAD /tmp/cut.verify
    expect_none TWICE /tmp/cut.verify
    local summary="$(findings OK /tmp/cut.verify) of $n named, $(findings STRAY /tmp/cut.verify) other files"
    # A cut can tear the file system's own records (an exFAT entry set
    # half written): the disk is checked and repaired first, as a desktop's
    # disk check would, since a damaged folder can hide what is written
    # into it next.
    if [ "$(arg damaged)" = 1 ]; then
      umount /check
      case $cfs in
      exfat) fsck.exfat -y "$(disk check)" > /tmp/repair.out 2>&1 ;;
      vfat) fsck.fat -a -w "$(disk check)" > /tmp/repair.out 2>&1 ;;
      esac
      summary="$summary; repaired (fsck rc $?)"
      mount_disk check "$cfs" /check || problem "the destination does not mount after the repair"
    fi
    # The next run tidies what the cut left and files the rest: a temporary
    # it removes must not take a photo's data with it (on FAT a cut can
    # leave two entries on the same clusters).
    tagablage-cli "$card" /check/Fotos > /tmp/next.out 2>&1 ||
      problem "the next run: exit $?, $(tr -s '\n ' ' ' < /tmp/next.out | cut -c1-300)"
    # Read from the disk, not from what the first look left in memory.
    umount /check && mount_disk check "$cfs" /check || problem "the destination does not mount again"
    verify /check/Fotos "$card" > /tmp/next.verify
    expect_none BAD /tmp/next.verify
    expect_none MISSING /tmp/next.verify
    expect_none TWICE /tmp/next.verify
    summary="$summary; the next run: $(findings OK /tmp/next.verify) named"
    if [ -z "$problems" ]; then echo "@CUT $cfs PASS $summary"
    else echo "@CUT $cfs FAIL $summary; $(echo "${problems#; }" | cut -c1-600)"; fi
  fi
  umount /check
}

# The settings file a power cut ended saves of, after save SAVED had
# returned: it must hold that save or a later one, whole, and the next
# saves must work whatever temporary the cut left beside it.
check_settings_cut() { # FS SAVED
  local cfs=$1 saved=$2 ini=/check/Tagablage.ini state n temps
  mount_disk check "$cfs" /check || { echo "@SETCUT $cfs FAIL the disk does not mount"; return; }
  temps=$(ls -a /check | grep -c '^\.Tagablage\.ini\.tmp-')
  if ! state=$(settings-writer check "$ini"); then
    echo "@SETCUT $cfs FAIL the file after save $saved: $state; $temps temporaries beside it"
  else
    n=$(echo "$state" | awk '{ print $2 + 0 }')
    if [ "$n" -lt "$saved" ]; then
      echo "@SETCUT $cfs FAIL $state, older than save $saved, which had returned"
    elif ! settings-writer save "$ini" 2 > /tmp/again.out || ! settings-writer check "$ini" > /tmp/again.state ||
         ! grep -q "^save $((n + 2)), " /tmp/again.state; then
      echo "@SETCUT $cfs FAIL $state (save $saved had returned), $temps temporaries; the next 2 saves: $(tail -1 /tmp/again.out), then $(cat /tmp/again.state)"
    else
      echo "@SETCUT $cfs PASS $state (save $saved had returned), $temps temporaries; the next 2 saves went through"
    fi
  fi
  umount /check
}

# ---- crash states from a log of the writes -------------------------------
# The destination sits under dm-log-writes while a run (or the settings
# writer) works on it; each line the program prints is marked in the log as
# it comes (log-replay pty). The disk "replay" starts as the destination's
# copy from before the run; log-replay writes the log onto it up to each
# point checked, and a snapshot on "cow" takes what mounting and the next
# run write, so that the replay goes on from the untouched state.

# The options a desktop (udisks2) mounts each file system with.
desktop_options() { # SET
  case $1 in
  vfat) echo "uid=0,gid=0,shortname=mixed,utf8=1,showexec" ;;
  vfat-flush) echo "uid=0,gid=0,shortname=mixed,utf8=1,showexec,flush" ;;
  exfat) echo "uid=0,gid=0,iocharset=utf8,errors=remount-ro" ;;
  ntfs-3g | ntfs3) echo "uid=0,gid=0,windows_names" ;;
  *) echo "" ;;
  esac
}
fs_of_set() { case $1 in vfat-flush) echo vfat ;; *) echo "$1" ;; esac; }
mount_as() { # SET DEVICE DIR [ro]
  local opts
  opts=$(desktop_options "$1")
  [ -n "${4:-}" ] && opts=${opts:+$opts,}$4
  mkdir -p "$3"
  case $1 in
  # ntfs-3g opens a device mapper disk by its name in /dev/mapper.
  ntfs-3g) dmsetup mknodes > /dev/null 2>&1; ntfs-3g ${opts:+-o "$opts"} "$2" "$3" ;;
  *) mount -t "$(fs_of_set "$1")" ${opts:+-o "$opts"} "$2" "$3" ;;
  esac
}
# What the file system's checker says without repairing: clean, unclean
# (only the marks of a mount never ended), or damaged with its first words.
fsck_verdict() { # SET DEVICE
  case $1 in
  vfat | vfat-flush) fsck.fat -n "$2" > /tmp/fsck.out 2>&1 ;;
  exfat) fsck.exfat -n "$2" > /tmp/fsck.out 2>&1 ;;
  ext4) e2fsck -n "$2" > /tmp/fsck.out 2>&1 ;;
  ntfs-3g | ntfs3) ntfsfix -n "$2" > /tmp/fsck.out 2>&1 ;;
  esac
  # One awk, not a pipeline: each process costs much under emulation.
  # Not damage: the marks of a mount never ended (FAT's dirty bit, the boot
  # sector's copy that then differs, the free count written on unmount).
  # Told apart: FAT's chains written before the entry that owns them (space
  # lost until a repair), and the two FATs written one after the other.
  awk -v rc=$? -v dev="$2" -v fs="$1" '
    index($0, dev) || /^fsck|^exfatprogs|^e2fsck [0-9]|^ntfsfix|^Dirty bit|dirty bit\.$|differences between boot sector|mostly harmless|^  65:01\/00$|^Free cluster summary wrong|^ *Auto-correcting\.$|Not automatically fixing|^Leaving filesystem unchanged|^ *$|needs_recovery|^Warning: skipping journal recovery|^Mounting volume|^Processing of \$MFT|^Checking the alternate|^NTFS volume version|^Processing \$LogFile|OK$|^Set the NTFS volume dirty|^NTFS partition .* was processed|^No change made|^[0-9]+ files, [0-9]+\/[0-9]+ clusters$/ { next }
    /^Reclaimed [0-9]+ unused clusters/ { lost = 1; next }
    /^FATs differ but appear to be intact/ { differ = 1; next }
    /^ *Using first FAT/ { next }
    { if (++n <= 2) rest = rest " " $0 }
    END {
      if (rc == 0) print "clean"
      else if (n) print "damaged: rc " rc substr(rest, 1, 100)
      else if (fs !~ /^(vfat|ext4)/) print "damaged: rc " rc
      else if (differ) print "FATs differ"
      else if (lost) print "lost clusters"
      else print "unclean"
    }' /tmp/fsck.out
}
repair() { # SET DEVICE
  case $1 in
  vfat | vfat-flush) fsck.fat -a -w "$2" > /tmp/repair.out 2>&1 ;;
  exfat) fsck.exfat -y "$2" > /tmp/repair.out 2>&1 ;;
  ntfs-3g) ntfsfix "$2" > /tmp/repair.out 2>&1 ;;
  # ntfs3 mounts a volume marked dirty only read-only: ntfsfix clears the
  # mark (and empties the journal), as a user must before writing to it.
  ntfs3) ntfsfix "$2" > /tmp/repair.out 2>&1; ntfsfix -d "$2" >> /tmp/repair.out 2>&1 ;;
  esac
}

# The clusters of an NTFS volume as its MFT records and its cluster bitmap
# ($Bitmap) tell them: "FREE REC LCN" for a cluster a record in use holds
# but the bitmap marks free (a bitmap older than the records, which ntfsfix
# does not mend), "SHARED LCN REC REC" for a cluster two records hold.
ntfs_clusters() { # DEVICE
  ntfscat -f -i 6 "$1" 2> /dev/null | od -An -v -tu1 > /tmp/ntfs.bitmap
  local i=0 out
  while [ $i -lt 4096 ]; do
    out=$(ntfsinfo -f -v -i $i "$1" 2>&1)
    case $out in *non-allocated*) break ;; esac
    case $out in *"Flags:"*IN_USE*) echo "@REC $i"; echo "$out" ;; esac
    i=$((i + 1))
  done | awk '
    function hex(s,  i, v) { v = 0; s = tolower(substr(s, 3)); for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    BEGIN { for (i = 0; i < 8; i++) bit[i] = i ? bit[i - 1] * 2 : 1 }
    FILENAME == ARGV[1] { for (i = 1; i <= NF; i++) byte[nbytes++] = $i; next }
    /^@REC / { rec = $2; next }
    $1 ~ /^0x[0-9a-f]+$/ && $2 ~ /^0x[0-9a-f]+$/ && $3 ~ /^0x[0-9a-f]+$/ && NF == 3 {
      lcn = hex($2); len = hex($3)
      if (lcn + len > nbytes * 8) next
      for (c = lcn; c < lcn + len; c++) {
        if (int(byte[int(c / 8)] / bit[c % 8]) % 2 == 0) print "FREE", rec, c
        if ((c in owner) && owner[c] != rec) print "SHARED", c, owner[c], rec; else owner[c] = rec
      }
    }' /tmp/ntfs.bitmap -
}
# Whether what the next run left wrong on an ntfs-3g disk is all the doing
# of clusters the repaired disk had marked free while a record held them:
# each cluster now held twice was such a one, and each photo missing, twice
# or altered lies in a folder holding one of them or is such a file.
explained_by_shared() { # DEST REPAIRED-CLUSTERS NEXT-CLUSTERS VERIFY
  local recs c rel ino
  grep -q '^SHARED ' "$3" || { echo "no cluster held twice" > /tmp/explained.why; return 1; }
  for c in $(awk '$1 == "SHARED" { print $2 }' "$3"); do
    awk -v c=$c '$1 == "FREE" && $3 == c { found = 1 } END { exit !found }' "$2" ||
      { echo "cluster $c held twice was not marked free while in use after the repair" > /tmp/explained.why; return 1; }
  done
  recs=" $(awk '$1 == "SHARED" { printf "%s %s ", $3, $4 }' "$3") "
  awk '$1 == "BAD" { print $2 } $1 == "MISSING" || $1 == "TWICE" { print "@" $2 }' "$4" > /tmp/implicated
  while read -r rel; do
    case $rel in
    @*) rel=$(awk -v p="${rel#@}" '$3 == p { print $1 "/" $2 }' /tmp/card.table) ;;
    esac
    [ -n "$rel" ] || { echo "no day for a photo" > /tmp/explained.why; return 1; }
    # ntfs-3g gives a file's MFT record as its inode number.
    for ino in $(stat -c %i "$1/${rel%%/*}" "$1/$rel" 2> /dev/null); do
      case $recs in *" $ino "*) continue 2 ;; esac
    done
    echo "$rel is not in a record holding such a cluster" > /tmp/explained.why
    return 1
  done < /tmp/implicated
}

# The card paths the run had said were named by the moment MARK (line-N:
# its first N lines; end: all it said; anything else: none), less those it
# said had failed.
promised() { # MARK
  local n=0
  case $1 in
  line-*) n=${1#line-} ;;
  end) n=$(wc -l < /tmp/rec.lines) ;;
  esac
  head -n "$n" /tmp/rec.lines | awk 'FILENAME == ARGV[1] { failed[$0] = 1; next } $1 == "Tag" && !($3 in failed) { print $3 }' \
    /tmp/rec.failed -
}

# check_point SET INDEX FLAGS MARK NEXT: the disk as the log stood after
# entry INDEX; NEXT=1 also runs the program again on it.
check_point() {
  local set=$1 index=$2 flags=$3 mark=$4 next=$5 snap verdict=- summary ro=""
  [ -n "${TIMING:-}" ] && t0p=$(now)
  problems=""
  # Only looked at: FAT, exFAT and NTFS through ntfs-3g, whose drivers
  # replay no journal on a read-only mount, are read-only mounted on the
  # replay disk itself (a state ntfs3 will not mount for writing is what a
  # user then sees after ntfsfix, which empties the journal too). ntfs3
  # mounted read-only still marks clusters in its $Bitmap (seen: one bit set
  # that no write of the log had set, at a state whose names it had lost):
  # it is looked at read-only on a snapshot. What ext4 replays on mounting,
  # what a repair or a next run writes, goes into a snapshot.
  case $what,$next,$set in
  photos,0,vfat* | photos,0,exfat | photos,0,ntfs-3g) snap=$replay_dev ro=ro ;;
  *)
    if ! dmsetup create snap --noudevsync --table "0 $sectors snapshot $replay_dev $cow_dev N 8" > /tmp/snap.out 2>&1; then
      echo "@POINT $set $index $flags FAIL no snapshot: $(head -c 200 /tmp/snap.out)"
      return
    fi
    snap=/dev/dm-$(dmsetup info -c --noheadings -o minor snap | tr -d ' ')
    [ "$what,$next,$set" = photos,0,ntfs3 ] && ro=ro
    ;;
  esac
  [ -n "${TIMING:-}" ] && ta=$(now)
  if [ "$6" = 1 ]; then
    verdict=$(fsck_verdict "$set" "$snap")
    fscked=$((fscked + 1))
  fi
  [ -n "${TIMING:-}" ] && tb=$(now)
  summary="fsck: $verdict"
  case $verdict in
  damaged*) fsck_damaged=$((fsck_damaged + 1)) ;;
  unclean) fsck_unclean=$((fsck_unclean + 1)) ;;
  lost*) fsck_lost=$((fsck_lost + 1)) ;;
  FATs*) fsck_differ=$((fsck_differ + 1)) ;;
  esac
  local mounted=1
  if ! mount_as "$set" "$snap" /point $ro 2> /tmp/mount.err; then
    # A state the driver will not mount as a desktop would: ntfs3 takes a
    # volume a cut left marked dirty only read-only, ntfs-3g refuses one
    # whose $MFT and its mirror differ. Looked at read-only where the driver
    # allows, else after the repair a user would run (on a snapshot), and
    # repaired before a next run.
    if [ "$set" = ntfs3 ] && mount_as "$set" "$snap" /point ro 2> /dev/null; then
      ro=refused
      summary="$summary; refused for writing, mounted read-only"
    else
      summary="$summary; refused: $(head -1 /tmp/mount.err | cut -c1-80)"
      if [ "$snap" = "$replay_dev" ]; then
        dmsetup create snap --noudevsync --table "0 $sectors snapshot $replay_dev $cow_dev N 8" > /tmp/snap.out 2>&1
        snap=/dev/dm-$(dmsetup info -c --noheadings -o minor snap | tr -d ' ')
      fi
      repair "$set" "$snap"
      if mount_as "$set" "$snap" /point 2> /tmp/mount.err; then
        ro=repaired
        summary="$summary, mounted after the repair"
      else
        problem "does not mount, not even after the repair: $(head -c 200 /tmp/mount.err)"
        mounted=0
      fi
    fi
    refused=$((refused + 1))
  fi
  if [ $mounted = 0 ]; then
    :
  elif [ "$what" = settings ]; then
    check_settings_point "$mark"
  else
    check_photos_point "$set" "$snap" "$mark" "$next"
  fi
  [ -n "${TIMING:-}" ] && tc=$(now)
  umount /point 2> /dev/null
  [ "$snap" = "$replay_dev" ] || ! dmsetup info snap > /dev/null 2>&1 || dmsetup remove snap > /dev/null 2>&1 || { sleep 0.2; dmsetup remove snap; }
  [ -n "${TIMING:-}" ] && summary="$summary; t $t0p $ta $tb $tc $(now)"
  if [ -z "$problems" ]; then echo "@POINT $set $index $flags PASS $mark; $summary"
  else
    echo "@POINT $set $index $flags FAIL $mark; $summary; $(echo "${problems#; }" | cut -c1-500)"
    failed_points=$((failed_points + 1))
  fi
}

# cut_damaged_ntfs3 SET: the state is on ntfs3 and the cut damaged it (fsck
# said so, or the driver would not mount it for writing).
cut_damaged_ntfs3() {
  case $1,$verdict,$ro in
  ntfs3,damaged*,* | ntfs3,*,refused | ntfs3,*,repaired) return 0 ;;
  esac
  return 1
}

# next_hung SET PID: the next run did not end. ntfs3 can loop for good
# inside a call on an index the cut damaged and its repair left (seen in
# rename, adding the new name to a folder's index): told apart when the
# kernel's stack of the run shows it in ntfs3 and the state was one the cut
# damaged, else a fault. A task the kernel does not let go of keeps the
# disk: it is unmounted lazily and its snapshot turned into an error
# device, so that nothing of it reaches the disks of the points after.
next_hung() {
  local stack
  stack=$(tr -s ' \n' ' ' < "/proc/$2/stack" 2> /dev/null | cut -c1-200)
  kill -9 "$2" 2> /dev/null
  sleep 1
  if [ -e "/proc/$2" ] && [ "$(sed 's/.*) //' "/proc/$2/stat" | cut -c1)" != Z ]; then
    umount -l /point
    hung=$((hung + 1))
    dmsetup rename --noudevsync snap "hung$hung" &&
      dmsetup suspend --noflush --nolockfs "hung$hung" &&
      dmsetup load "hung$hung" --table "0 $sectors error" &&
      dmsetup resume --noudevsync "hung$hung" ||
      problem "the hung run's snapshot could not be set aside"
    summary="$summary; the next run hung and could not be ended"
  else
    umount /point 2> /dev/null || umount -l /point
    summary="$summary; the next run hung and was ended"
  fi
  case $stack in
  *"[ntfs3]"*)
    cut_damaged_ntfs3 "$1" || { problem "the next run hung in ntfs3 on a state the cut did not damage: $stack"; return; }
    [ "$problems" = "$before" ] || return
    next_in_driver=$((next_in_driver + 1))
    summary="$summary, caught in the file system's driver on the damaged volume (the kernel: $stack)"
    ;;
  *) problem "the next run did not end within a minute: $(tr -s '\n ' ' ' < /tmp/next.out | cut -c1-200); the kernel: $stack" ;;
  esac
}

check_photos_point() { # SET SNAPSHOT MARK NEXT
  local found dev=$2 next=$4 taken=0 lasted=""
  # On ntfs3 the photos found at the last flush point are kept by their file
  # handles: one whose name a later state lacks is looked for by its record.
  [ "$1" = ntfs3 ] && [ -e /tmp/lasted.handles ] && lasted=/tmp/lasted.handles
  if [ -d /point/Fotos ]; then log-replay verify /point/Fotos /tmp/card.table $lasted > /tmp/point.verify
  else awk '{ print "MISSING " $3 }' /tmp/card.table > /tmp/point.verify; fi
  case $1,$flags,$ro in
  ntfs3,*[FU]*,repaired) ;;
  ntfs3,*[FU]*) grep '^HANDLE ' /tmp/point.verify > /tmp/lasted.handles ;;
  esac
  # What was said by a mark is the same at every point after it.
  [ -e "/tmp/promised.$3" ] || promised "$3" > "/tmp/promised.$3"
  # Every photo said to be named by then is there, whole, under its name
  # (a temporary holding its bytes does not count); nothing under a
  # photo's name is anything but that photo, and none is there twice. One
  # pass: each process costs much under emulation, at hundreds of points.
  found=$(awk -v total="$card_photos" 'FILENAME == ARGV[1] { said[$0] = 1; n++; next }
    { count[$1]++ }
    $1 == "BAD" || $1 == "TWICE" { if (count[$1] <= 2) bad = bad "; " $0 }
    $1 == "MISSING" && ($2 in said) { if (++lost <= 3) gone = gone " " $2 }
    $1 == "NAMELESS" && ($2 in said) { if (++nameless <= 3) unnamed = unnamed " " $2 }
    END {
      printf "%d of %d named (%d said), %d other files", count["OK"], total, n, count["STRAY"]
      if (count["LISTED-TWICE"]) printf ", %d names listed twice by their folder", count["LISTED-TWICE"]
      if (count["UNLISTED"]) printf ", %d whole but not listed by their folder", count["UNLISTED"]
      if (count["NAMELESS"]) printf ", %d listed at the last flush, now whole on the disk without their name", count["NAMELESS"]
      if (count["BAD"]) printf "|%d BAD", count["BAD"]
      if (count["TWICE"]) printf "|%d TWICE", count["TWICE"]
      if (lost) printf "|said named, but not there: %d:%s", lost, gone
      if (nameless) printf "|said named, on the disk without their name: %d:%s", nameless, unnamed
      if (bad != "") printf "|%s", substr(bad, 3)
    }' "/tmp/promised.$3" /tmp/point.verify)
  summary="$summary; ${found%%|*}"
  case $found in *"|"*) problem "${found#*|}" ;; esac
  # A state the driver refused is looked at after the repair a user would
  # run, and what that repair undoes is the file system's, not the copy's
  # (ntfsfix puts back the older copy of the $MFT's first records when its
  # mirror differs, and with it the $MFT's older size): told, not failed,
  # as long as nothing under a photo's name is wrong.
  # Likewise ntfs-3g between two flushes: it rewrites a folder's index in
  # place, without a journal, and a cut in the middle of that takes names
  # that had lasted (the copy flushed each of them before the next).
  case $set,$flags,$found in
  ntfs-3g,-,*"said named, but not there"* | ntfs-3g,m,*"said named, but not there"*)
    case $found in *BAD* | *TWICE*) ;; *)
      problems=""
      lost_by_fs=$((lost_by_fs + 1))
      summary="$summary; taken by the file system between flushes: ${found##*said named, but not there: }"
      ;;
    esac
    ;;
  esac
  # ntfs3 likewise between two flushes, where the evidence shows it: a new
  # name that splits a block of a folder's index rewrites that block in
  # place, without a journal, and its moved half and the block above go to
  # the disk in the order of their places on it, so a cache that kept only
  # some of these writes has lost the moved names. Told apart only for
  # photos the folder listed at the flush before and whose file is still on
  # the disk, whole (opened by its handle from then); the next run must
  # then complete the card on that disk.
  case $set,$flags,$found in
  ntfs3,-,*"on the disk without their name"* | ntfs3,m,*"on the disk without their name"*)
    case $found in *BAD* | *TWICE* | *"but not there"*) ;; *)
      problems=""
      taken=1
      lost_by_fs=$((lost_by_fs + 1))
      summary="$summary; names taken by the file system between flushes: ${found##*on the disk without their name: }"
      ;;
    esac
    ;;
  esac
  case $ro,$found in
  repaired,*"said named, but not there"*)
    case $found in *BAD* | *TWICE*) ;; *)
      problems=""
      lost_in_repair=$((lost_in_repair + 1))
      summary="$summary; after the repair: said named, but not there: ${found##*said named, but not there: }"
      ;;
    esac
    ;;
  esac
  if [ $taken = 1 ] && [ "$next" != 1 ]; then
    umount /point
    if [ "$dev" = "$replay_dev" ]; then
      dmsetup create snap --noudevsync --table "0 $sectors snapshot $replay_dev $cow_dev N 8" > /tmp/snap.out 2>&1 ||
        { problem "no snapshot for the next run: $(head -c 200 /tmp/snap.out)"; return; }
      snap=/dev/dm-$(dmsetup info -c --noheadings -o minor snap | tr -d ' ')
      dev=$snap
    fi
    if ! mount_as "$1" "$dev" /point 2> /dev/null; then
      ro=refused
      mount_as "$1" "$dev" /point ro || { problem "does not mount for the next run"; return; }
    fi
    next=1
  fi
  [ "$next" = 1 ] || return 0
  # The next run on this disk completes the card: nothing lost, nothing twice.
  case $verdict,$ro in
  *,repaired) ;;
  damaged* | *,refused)
    umount /point
    repair "$1" "$dev"
    summary="$summary; repaired (rc $?)"
    mount_as "$1" "$dev" /point || { problem "does not mount after the repair"; return; }
    ;;
  esac
  next_runs=$((next_runs + 1))
  local before=$problems rc=0 marked="" pid waited=0
  dmesg -c > /dev/null 2>&1
  tagablage-cli "$card" /point/Fotos > /tmp/next.out 2>&1 &
  pid=$!
  # A next run takes a few seconds; one still going after a minute has hung.
  while kill -0 $pid 2> /dev/null && [ $waited -lt 300 ]; do sleep 0.2; waited=$((waited + 1)); done
  if kill -0 $pid 2> /dev/null; then
    next_hung "$1" $pid
    return
  fi
  wait $pid || rc=$?
  # A second mount reads every photo from the disk.
  umount /point || { problem "does not unmount after the next run"; return; }
  if ! mount_as "$1" "$dev" /point 2> /tmp/mount.err; then
    # ntfs3 leaves a volume marked dirty after a clean unmount when it met
    # damage (here what the cut left and the repair did not find) and then
    # mounts it only read-only: reading every photo is what is asked, and
    # told.
    if [ "$1" = ntfs3 ] && mount_as "$1" "$dev" /point ro 2> /dev/null; then
      marked=$(dmesg | grep -i ntfs | tail -1 | cut -c1-120)
      marked=${marked:-none}
      summary="$summary; mounted again read-only only (the kernel: $marked)"
    else
      problem "does not mount again: $(head -c 160 /tmp/mount.err); the kernel: $(dmesg | grep -i 'fat-fs\|exfat\|ntfs\|ext4-fs' | tail -2 | tr '\n' ' ' | cut -c1-240)"
      return
    fi
  fi
  if [ -d /point/Fotos ]; then log-replay verify /point/Fotos /tmp/card.table > /tmp/next.verify
  else awk '{ print "MISSING " $3 }' /tmp/card.table > /tmp/next.verify; fi
  # ntfs3, on a volume it has just marked for chkdsk, may no longer read a
  # folder the cut left damaged: the run it refused could not name anything
  # there, and what was said named before is looked for in it. Told apart
  # only for folders holding no photo said named, and only if the run's
  # every message was such a refusal (below).
  local shut=""
  if [ "$1" = ntfs3 ] && [ -n "$marked" ]; then
    shut=$(awk 'FILENAME == ARGV[1] { day[$3] = $1; next }
      FILENAME == ARGV[2] { said[day[$0]] = 1; n++; next }
      $1 != "BAD" { next }
      $3 " " $4 != "unreadable folder" || n && $2 == "." || ($2 in said) { no = 1 }
      { shut = shut " " $2 }
      END { if (!no) print shut }' /tmp/card.table "/tmp/promised.$3" /tmp/next.verify)
  fi
  [ -n "$shut" ] || expect_none BAD /tmp/next.verify
  expect_none TWICE /tmp/next.verify
  summary="$summary; the next run: $(findings OK /tmp/next.verify) named"
  [ -n "$shut" ] && summary="$summary, folders left unreadable by the driver:$shut"
  [ $rc = 0 ] && [ -z "$shut" ] && [ "$(findings MISSING /tmp/next.verify)" = 0 ] && return
  # Not completed: a fault unless the file system itself refused the copies
  # (EIO, read-only; EINVAL from ntfs3 where the run left the volume marked
  # as damaged, by records a cut left that ntfsfix does not look at; ENOENT
  # from ntfs3 for names in a folder whose index the cut left torn, told
  # above: its moved block not yet linked in, its bitmap newer than its
  # tree) while nothing was named wrong: a state the cut left that neither
  # the driver nor its checker mends, told and counted. A run that meets
  # such a refusal in a flush ends with one line naming it.
  local refusal='Input/output error|Read-only file system' torn=""
  [ "$1" = ntfs3 ] && [ -n "$marked" ] && refusal="$refusal|Invalid argument"
  # ntfs3 on an index the cut damaged and ntfsfix left: a name its folder
  # does not show, yet taken when the copy is to get it, or "no such file"
  # for what the copy makes there.
  cut_damaged_ntfs3 "$1" && refusal="$refusal|: File exists$|: No such file or directory$"
  [ $taken = 1 ] && torn=$(awk 'FILENAME == ARGV[1] { day[$3] = $1; next } $1 == "NAMELESS" { printf " %s ", day[$2] }' \
    /tmp/card.table /tmp/point.verify)
  if [ "$problems" = "$before" ] && awk -v refusal="$refusal" -v torn="$torn" '
      !/^tagablage-cli: / { next }
      $0 ~ refusal { refused = 1; next }
      /der Lauf wurde beendet|nicht alle Fotos/ { next }
      /: No such file or directory$/ && index($0, " -> ") {
        target = substr($0, index($0, " -> ") + 4)
        n = split(target, part, "/")
        if (n > 1 && index(torn, " " part[n - 1] " ")) { refused = 1; next }
      }
      { other = 1 }
      END { exit !(refused && !other) }' /tmp/next.out; then
    next_refused=$((next_refused + 1))
    summary="$summary, $(findings MISSING /tmp/next.verify) refused by the file system: $(grep -m1 '^tagablage-cli: ' /tmp/next.out | cut -c1-160)"
  else
    problem "the next run: exit $rc, $(findings MISSING /tmp/next.verify) missing, $(tr -s '\n ' ' ' < /tmp/next.out | cut -c1-300)"
  fi
}

# The settings file: the old or a new save, whole, never older than the last
# save said to have returned; and the next save goes through.
check_settings_point() { # MARK
  local n=0 said=0 state
  case $1 in
  line-*) n=${1#line-} ;;
  end) n=$(wc -l < /tmp/rec.lines) ;;
  esac
  said=$(head -n "$n" /tmp/rec.lines | awk '$1 == "@SAVED" && $3 == "done" { s = $2 } END { print s + 0 }')
  if [ ! -e /point/Tagablage.ini ]; then
    [ "$said" = 0 ] || problem "no settings file, but save $said had returned"
    summary="$summary; no file yet"
    return
  fi
  if ! state=$(settings-writer check /point/Tagablage.ini); then
    problem "the file: $state"
    return
  fi
  [ "$(echo "$state" | awk '{ print $2 + 0 }')" -ge "$said" ] || problem "$state, older than save $said, which had returned"
  settings-writer save /point/Tagablage.ini 1 > /tmp/again.out 2>&1 || problem "the next save: $(tail -1 /tmp/again.out)"
  summary="$summary; $state (save $said had returned)"
}

# ---- the job ---------------------------------------------------------------
job=$(arg job)
case $job in
fill)
  # Both cards get the payload's folder tree (a tar archive as a raw disk).
  for cfs in vfat exfat; do
    mount_disk "card-$cfs" $cfs "/card-$cfs" && tar -x -f "$(disk payload)" -C "/card-$cfs" && umount "/card-$cfs" &&
      echo "@INFO card-$cfs filled"
  done
  finish
  ;;
cases)
  fs=$(arg fs)
  for cfs in vfat exfat; do mount_disk "card-$cfs" $cfs "/card-$cfs" ro; done
  # The card for the cases that use one: another file system than the destination's.
  cards=/card-$(arg card)
  mount_disk dest "$fs" /dest || { echo "@INFO the destination does not mount"; finish; }
  dest_dev=$(disk dest)
  case_first_second vfat
  case_first_second exfat
  eval "first_took=\$first_took_$(arg card)"
  case_same_name same_name_other_photo x2
  case_same_name same_size_and_time_other_photo x3
  case_race race_other_photo x2 "$(arg rounds)"
  case_race race_same_photo x1copy "$(arg rounds)"
  case_killed "$(arg kill)"
  case_full
  modprobe dm-flakey || echo "@INFO modprobe dm-flakey failed"
  for way in none some first every; do case_corrupt $way; done
  finish
  ;;
cut)
  for cfs in vfat exfat; do mount_disk "card-$cfs" $cfs "/card-$cfs" ro; done
  cards=/card-$(arg card)
  [ -n "$(arg check)" ] && check_cut "$(arg check)"
  [ -n "$(arg setcheck)" ] && check_settings_cut "$(arg setcheck)" "$(arg saved)"
  if [ -n "$(arg save)" ]; then
    # Saves until the power is cut; the bound only ends a machine that was not.
    mount_disk run "$(arg save)" /run
    settings-writer save /run/Tagablage.ini 3000
    echo "@SAVE-END"
    umount /run
  fi
  if [ -n "$(arg run)" ]; then
    mount_disk run "$(arg run)" /run
    # The check has read the card into memory; a boot without one does the
    # same, so that every run goes at the same pace and the cut moments,
    # timed on one run, fit the others.
    card_table "$cards/big" > /dev/null
    t0=$(now)
    echo "@RUN-START"
    tagablage-cli "$cards/big" /run/Fotos > /tmp/run.out 2>&1
    echo "@RUN-END $? $(since "$t0") $(tr -s '\n ' ' ' < /tmp/run.out)"
    umount /run
  fi
  finish
  ;;
bench)
  # Timings for tools/bench/vm-bench.sh: each card (throttled like a card)
  # onto each destination (throttled like a hard disk or an SSD), caches
  # dropped before each tool, every tool of a run before the next run.
  runs=$(arg runs)
  for cfs in vfat exfat; do mount_disk "card-$cfs" $cfs "/card-$cfs" ro; done
  dests=""
  for d in hdd ssd; do
    disk "$d" > /dev/null && mount_disk "$d" ext4 "/$d" && dests="$dests $d"
  done
  settle() { # DEST: empty, on disk, nothing cached
    rm -rf "/$1"/* && sync && echo 3 > /proc/sys/vm/drop_caches
  }
  timed() { # CARD DEST WHAT RUN COMMAND...: prints the time of COMMAND and a sync
    local c=$1 d=$2 w=$3 r=$4 t0
    shift 4
    t0=$(now)
    "$@" > "/tmp/bench.out" 2>&1 || echo "@INFO $w failed: $(tail -c 300 /tmp/bench.out | tr '\n' ' ')"
    sync
    echo "@BENCH $c $d $w $r $(since "$t0")"
  }
  for d in $dests; do
    for cfs in vfat exfat; do
      card=/card-$cfs/big
      mb=$(du -sm "$card/DCIM" | cut -f1)
      echo "@INFO card $cfs onto $d: $(wc -l < "$card/EXPECTED") photos, $mb MB"
      for r in $(seq "$runs"); do
        settle "$d"
        timed $cfs $d read "$r" sh -c "find $card/DCIM -type f -exec cat {} + > /dev/null"
        settle "$d"
        timed $cfs $d write "$r" dd if=/dev/zero of="/$d/bytes" bs=1M count="$mb" conv=fsync
        settle "$d"
        timed $cfs $d cp "$r" cp -r "$card/DCIM" "/$d/cp"
        # What a careful user does by hand to know the copy is good.
        sync && echo 3 > /proc/sys/vm/drop_caches
        timed $cfs $d diff "$r" diff -r -q "$card/DCIM" "/$d/cp"
        settle "$d"
        timed $cfs $d unverified "$r" tagablage-cli --no-verify "$card" "/$d/Fotos"
        grep -q "kopiert: *$(wc -l < "$card/EXPECTED")" /tmp/bench.out || echo "@INFO unverified run: $(tr -s '\n ' ' ' < /tmp/bench.out)"
        settle "$d"
        timed $cfs $d first "$r" tagablage-cli "$card" "/$d/Fotos"
        grep -q "kopiert: *$(wc -l < "$card/EXPECTED")" /tmp/bench.out || echo "@INFO first run: $(tr -s '\n ' ' ' < /tmp/bench.out)"
        sync && echo 3 > /proc/sys/vm/drop_caches
        timed $cfs $d check "$r" tagablage-cli --check -q "$card" "/$d/Fotos"
      done
      if [ -n "$(arg trace)" ]; then
        # Where the time goes: wall time in each system call, one more run.
        settle "$d"
        timed $cfs $d traced 1 strace -f -w -c -o "/tmp/strace-$cfs-$d" tagablage-cli "$card" "/$d/Fotos"
        sed "s/^/@TRACE $cfs $d /" "/tmp/strace-$cfs-$d" | head -22
      fi
    done
  done
  finish
  ;;
crash)
  # One set's recording and every point of it: tagablage.set (vfat,
  # vfat-flush, exfat, ext4, ntfs-3g), tagablage.what (photos or settings),
  # tagablage.seed, tagablage.prefix (points between flushes), tagablage.runs
  # (next runs at points besides the marked ones), tagablage.all=1 (every entry,
  # a next run at every point).
  set=$(arg set) what=$(arg what) seed=$(arg seed) all=$(arg all)
  export GCONV_PATH=$(arg gconv)
  TIMING=$(arg timing)
  modules="dm-log-writes dm-snapshot fuse"
  [ "$set" = ntfs3 ] && modules="$modules ntfs3"
  for module in $modules; do modprobe "$module" || echo "@INFO modprobe $module failed"; done
  for cfs in vfat exfat; do mount_disk "card-$cfs" $cfs "/card-$cfs" ro; done
  card=/card-$(arg card)/big
  # log-replay gives the program a terminal, so that each line comes as it is said.
  mkdir -p /dev/pts && mount -t devpts -o ptmxmode=666 devpts /dev/pts && ln -sf pts/ptmx /dev/ptmx
  dest_dev=$(disk dest) log_dev=$(disk log) replay_dev=$(disk replay) cow_dev=$(disk cow) ||
    { echo "@INFO a disk is missing"; finish; }
  sectors=$(cat "/sys/block/${dest_dev#/dev/}/size")
  dmsetup create lw --noudevsync --table "0 $sectors log-writes $dest_dev $log_dev" > /tmp/dm.out 2>&1 ||
    { echo "@INFO no log-writes device: $(head -c 200 /tmp/dm.out)"; finish; }
  lw=/dev/dm-$(dmsetup info -c --noheadings -o minor lw | tr -d ' ')
  mount_as "$set" "$lw" /rec || { echo "@INFO the destination does not mount"; dmsetup remove lw; finish; }
  echo "@INFO mounted as $(awk '$2 == "/rec" { print $3, $4 }' /proc/mounts)"
  : > /tmp/rec.failed
  t0=$(now)
  if [ "$what" = settings ]; then
    log-replay pty lw /tmp/rec.lines -- settings-writer save /rec/Tagablage.ini "$(arg saves)" 2> /tmp/rec.err
    rc=$?
  else
    card_table "$card" | awk '{ print $4, $5, $6 }' > /tmp/card.table
    card_photos=$(wc -l < /tmp/card.table)
    log-replay pty lw /tmp/rec.lines -- tagablage-cli --verbose "$card" /rec/Fotos 2> /tmp/rec.err
    rc=$?
    sed -n 's/^tagablage-cli: nicht kopiert: \(.*\) -> .*/\1/p' /tmp/rec.err > /tmp/rec.failed
  fi
  dmsetup message lw 0 mark end
  echo "@RECORD $set $what rc=$rc $(since "$t0")s, $(wc -l < /tmp/rec.lines) lines, $(wc -l < /tmp/rec.failed) failed $(head -c 200 /tmp/rec.err | tr '\n' ' ')"
  umount /rec
  dmsetup remove lw
  log-replay list "$log_dev" > /tmp/entries || { echo "@INFO the log cannot be read"; finish; }
  # Every flush or FUA, and the last entry, are points; so is a seeded
  # sample of the writes between them (every write with all=1). A flush with
  # no write since the point before leaves the same disk: counted, not
  # checked again. The next run follows at each point right after a mark,
  # at the end, and at a seeded sample (every point with all=1). The
  # read-only fsck, which only tells, runs at every tagablage.fsck-th flush
  # point, at every point between flushes and with a next run (at every
  # point with all=1 or tagablage.fsck=1).
  awk -v seed="$seed" -v prefix="$(arg prefix)" -v runs="$(arg runs)" -v all="${all:-0}" -v every="$(arg fsck)" '
    { flags[$1] = $2; writes[$1] = ($2 !~ /M/ && $4 > 0); last = $1 }
    END {
      srand(seed)
      dirty = 0
      for (i = 0; i <= last; i++) {
        if (writes[i]) dirty = 1
        if (flags[i] ~ /[FU]/ || i == last) {
          if (dirty || i == last) { kind[i] = "flush"; dirty = 0 } else same++
        } else if (writes[i]) between[++nb] = i
        if (flags[i] ~ /M/) marked = 1
        else if (marked && (i in kind)) { run[i] = 1; marked = 0 }
      }
      if (all) for (j = 1; j <= nb; j++) kind[between[j]] = "prefix"
      else for (j = 0; j < prefix && nb > 0; j++) kind[between[int(rand() * nb) + 1]] = "prefix"
      for (i in kind) points[++np] = i
      run[last] = 1
      for (j = 0; j < runs && np > 0; j++) run[points[int(rand() * np) + 1]] = 1
      for (i = 0; i <= last; i++) {
        if (!(i in kind)) continue
        k++
        print i, kind[i], (all || (i in run)) ? 1 : 0, (all || every <= 1 || kind[i] == "prefix" || (i in run) || k % every == 0) ? 1 : 0
      }
      print "same", same + 0 > "/tmp/points.same"
    }' /tmp/entries > /tmp/points.plan
  echo "@INFO $(wc -l < /tmp/entries) entries, $(grep -c ' flush ' /tmp/points.plan) flush points, $(grep -c ' prefix ' /tmp/points.plan) prefix points, $(awk '$3 == 1' /tmp/points.plan | wc -l) with a next run"
  lost_by_fs=0 next_refused=0 next_in_driver=0 hung=0 lost_in_repair=0 fscked=0 refused=0 failed_points=0 next_runs=0 fsck_damaged=0 fsck_unclean=0 fsck_lost=0 fsck_differ=0
  t0=$(now)
  mkfifo /tmp/replay.in /tmp/replay.out
  log-replay replay "$log_dev" "$replay_dev" /tmp/points.plan < /tmp/replay.in > /tmp/replay.out 2> /tmp/replay.err &
  replayer=$!
  exec 4<> /tmp/replay.in 3< /tmp/replay.out
  while read -r _ index flags mark _ next fsck <&3; do
    check_point "$set" "$index" "$flags" "$mark" "$next" "$fsck"
    echo go >&4
  done
  exec 3<&- 4>&-
  # Only the replay: a next run the kernel holds for good never ends.
  wait $replayer
  # The whole log written, the replay disk is the destination byte for
  # byte: the tool read every write where the kernel put it.
  whole=same
  cmp -s "$dest_dev" "$replay_dev" || whole="DIFFERENT: $(cmp "$dest_dev" "$replay_dev" 2>&1 | head -1)"
  echo "@CRASH $set $what flush=$(grep -c ' flush ' /tmp/points.plan) same=$(cut -d' ' -f2 /tmp/points.same) prefix=$(grep -c ' prefix ' /tmp/points.plan) runs=$next_runs failed=$failed_points fsck=$fscked clean=$((fscked - fsck_unclean - fsck_lost - fsck_differ - fsck_damaged)) unclean=$fsck_unclean lost=$fsck_lost fatsdiffer=$fsck_differ damaged=$fsck_damaged refused=$refused lostinrepair=$lost_in_repair nextrefused=$next_refused nextindriver=$next_in_driver lostbyfs=$lost_by_fs entries=$(wc -l < /tmp/entries) seconds=$(since "$t0") replayed=$whole $(head -c 200 /tmp/replay.err | tr '\n' ' ')"
  finish
  ;;
flushfail)
  # dm-flakey fails the destination's writes from the Nth flush of a run on
  # (N = 1 to tagablage.flushes): "lasting" until the run has ended,
  # "passing" for tagablage.hold ms only, after which later flushes succeed
  # while data written back in between is lost. Each run starts on a fresh
  # file system (the disk "pristine" copied onto "dest"), then the disk is
  # mounted again without dm-flakey, checked and repaired as a user told of
  # write errors would, and the next run completes the card.
  set=$(arg set)
  export GCONV_PATH=$(arg gconv)
  modules="dm-flakey fuse"
  [ "$set" = ntfs3 ] && modules="$modules ntfs3"
  for module in $modules; do modprobe "$module" || echo "@INFO modprobe $module failed"; done
  for cfs in vfat exfat; do mount_disk "card-$cfs" $cfs "/card-$cfs" ro; done
  card=/card-$(arg card)/few
  card_table "$card" | awk '{ print $4, $5, $6 }' > /tmp/card.table
  n=$(photos_on "$card")
  dest_dev=$(disk dest) && pristine_dev=$(disk pristine) || { echo "@INFO no disk dest or pristine"; finish; }
  sectors=$(cat "/sys/block/${dest_dev#/dev/}/size")
  stat=/sys/block/${dest_dev#/dev/}/stat
  healthy="0 $sectors linear $dest_dev 0"
  failing="0 $sectors flakey $dest_dev 0 0 3600 1 error_writes"
  # With tagablage.keep=1 the disk "evidence" receives the states of each
  # case that failed: after the run, after the repair, after the next run
  # (48 MB each, three slots a case from the third on; the first two hold
  # the case under way).
  evidence_dev="" kept_cases=0
  [ "$(arg keep)" = 1 ] && evidence_dev=$(disk evidence)
  save_state() { # SLOT
    [ -n "$evidence_dev" ] && dd if="$dest_dev" of="$evidence_dev" bs=1M seek=$(($1 * 48)) conv=notrunc,fsync 2> /dev/null
  }
  swap() { echo "dmsetup suspend --nolockfs ff && dmsetup load ff --table '$1' && dmsetup resume --nolockfs ff"; }
  for kind in lasting passing; do
    hold=0
    [ $kind = passing ] && hold=$(arg hold)
    for k in $(seq "$(arg flushes)"); do
      problems=""
      dest=/ff/Fotos
      dd if="$pristine_dev" of="$dest_dev" bs=1M conv=fsync 2> /dev/null
      dmsetup create ff --noudevsync --table "$healthy" > /tmp/dm.out 2>&1 ||
        { echo "@FLUSHFAIL $set $kind $k FAIL no dm-flakey: $(head -c 200 /tmp/dm.out)"; continue; }
      ff=/dev/dm-$(dmsetup info -c --noheadings -o minor ff | tr -d ' ')
      mount_as "$set" "$ff" /ff || { echo "@FLUSHFAIL $set $kind $k FAIL does not mount"; dmsetup remove ff; continue; }
      at=$(log-replay at-flush "$stat" "$k" "$(swap "$failing")" "$hold" "$(swap "$healthy")" -- \
        sh -c 'exec tagablage-cli "$0" "$1" > /tmp/ff.out 2> /tmp/ff.err' "$card" "$dest")
      echo $? > /tmp/ff.rc
      umount /ff 2> /dev/null || { sleep 1; umount /ff; }
      dmsetup remove ff
      # What is on the disk: mounted again, nothing cached (ntfs3 takes a
      # volume marked dirty read-only only).
      mount_as "$set" "$dest_dev" /ff 2> /dev/null || { [ "$set" = ntfs3 ] && mount_as "$set" "$dest_dev" /ff ro; } ||
        { echo "@FLUSHFAIL $set $kind $k FAIL does not mount after the run"; continue; }
      messages=$(grep -c '^tagablage-cli: ' /tmp/ff.err)
      said="rc=$(rc ff) kopiert $(count ff kopiert), fehlgeschlagen $(count ff fehlgeschlagen), $messages messages"
      # A run that met the failure tells it once, as the destination's,
      # and does not count as complete.
      if [ "$messages" != 0 ]; then
        { [ "$messages" = 1 ] && grep -q '^tagablage-cli: in ZIEL kann nicht kopiert werden: ' /tmp/ff.err; } ||
          problem "not the destination's one message: $(grep '^tagablage-cli: ' /tmp/ff.err | head -3 | tr '\n' ' ' | cut -c1-300)"
        [ "$(rc ff)" = 1 ] || problem "rc=$(rc ff) after telling of the failure"
      fi
      if [ -d "$dest" ]; then log-replay verify "$dest" /tmp/card.table > /tmp/ff.verify; else : > /tmp/ff.verify; fi
      named=$(findings OK /tmp/ff.verify)
      expect_none BAD /tmp/ff.verify
      expect_none TWICE /tmp/ff.verify
      # Every photo said copied is there, whole.
      [ "$named" -ge "$(count ff kopiert)" ] || problem "$named named, but the run said kopiert $(count ff kopiert)"
      # A disk whose writes failed is checked and repaired before the next
      # run, as a user told of the errors would.
      umount /ff
      save_state 0
      fsck_after=$(fsck_verdict "$set" "$dest_dev")
      case $at in failing*) repair "$set" "$dest_dev"; fsck_after="$fsck_after, repaired (rc $?)" ;; esac
      save_state 1
      [ "$set" = ntfs-3g ] && ntfs_clusters "$dest_dev" > /tmp/ffrepaired.clusters
      mount_as "$set" "$dest_dev" /ff || { echo "@FLUSHFAIL $set $kind $k FAIL does not mount after the repair"; continue; }
      dmesg -c > /dev/null
      run_cli ffnext "$card" "$dest"
      # What the driver shows right after the run, before the unmount writes.
      [ -n "$evidence_dev" ] && log-replay verify "$dest" /tmp/card.table > /tmp/fflive.verify
      umount /ff && mount_as "$set" "$dest_dev" /ff || problem "does not mount after the next run"
      log-replay verify "$dest" /tmp/card.table > /tmp/ffnext.verify
      if [ -n "$evidence_dev" ] && grep -q '^BAD \|^MISSING \|^TWICE ' /tmp/ffnext.verify; then
        umount /ff
        kept_cases=$((kept_cases + 1))
        slot=$((2 + 3 * (kept_cases - 1)))
        if [ $kept_cases -le 4 ]; then
          for s in 0 1; do dd if="$evidence_dev" of="$evidence_dev" bs=1M skip=$((s * 48)) seek=$(((slot + s) * 48)) count=48 conv=notrunc,fsync 2> /dev/null; done
          save_state $((slot + 2))
        fi
        echo "@INFO evidence $kind $k slots $slot-$((slot + 2)); live: $(grep -v '^OK ' /tmp/fflive.verify | head -5 | tr '\n' ' '); after: $(grep -v '^OK ' /tmp/ffnext.verify | head -5 | tr '\n' ' ')"
        mount_as "$set" "$dest_dev" /ff
      fi
      # Nothing wrong yet but what the next run left on the disk.
      only_next=0
      [ -z "$problems" ] && only_next=1
      for what in BAD TWICE; do expect_none $what /tmp/ffnext.verify; done
      verdict=PASS
      [ -z "$problems" ] || verdict=FAIL
      # ntfs-3g's next run on clusters the failed writes left in use but
      # marked free: it gives them to its new files, so that a folder's
      # index and a photo, or two folders' indexes, share them and what was
      # there before is overwritten. Told apart when the clusters now held
      # twice are those and they explain every photo wrong.
      if [ $only_next = 1 ] && [ "$set" = ntfs-3g ] &&
         grep -q '^BAD \|^MISSING \|^TWICE ' /tmp/ffnext.verify; then
        umount /ff
        ntfs_clusters "$dest_dev" > /tmp/ffnext.clusters
        : > /tmp/explained.why
        mount_as "$set" "$dest_dev" /ff
        if explained_by_shared "$dest" /tmp/ffrepaired.clusters /tmp/ffnext.clusters /tmp/ffnext.verify &&
           { [ "$(rc ffnext)" = 0 ] || only_refusals ffnext; }; then
          verdict=FSSHARED
          problems="$problems; clusters in use but marked free after the repair, now held twice: $(awk '$1 == "SHARED" { printf "%s (records %s, %s) ", $2, $3, $4 }' /tmp/ffnext.clusters | cut -c1-200)"
        else
          problem "not the clusters marked free: $(cat /tmp/explained.why 2> /dev/null)"
        fi
      fi
      # The next run completes the card, unless the file system the failed
      # writes left (and the repair did not mend) refuses it with EIO,
      # EINVAL (ntfs3) or by going read-only on a disk that works again:
      # told apart, as no fault of the copy, when all else holds.
      if [ "$(rc ffnext)" != 0 ] || [ "$(findings MISSING /tmp/ffnext.verify)" != 0 ]; then
        problem "the next run: $(counts ffnext), $(findings MISSING /tmp/ffnext.verify) missing: $(grep -v 'Input/output error\|Read-only file system' /tmp/ffnext.err | head -c 200); the kernel: $(dmesg | grep -i 'fat-fs\|exfat\|ntfs\|ext4-fs' | tail -2 | tr '\n' ' ' | cut -c1-300); the repair: $(tail -2 /tmp/repair.out | tr '\n' ' ' | cut -c1-160)"
        if [ $verdict = FSSHARED ]; then
          :
        elif [ $verdict = PASS ] && grep -q 'Input/output error\|Read-only file system\|Invalid argument' /tmp/ffnext.err &&
           only_refusals ffnext; then
          verdict=FSDAMAGE
        else
          verdict=FAIL
        fi
      fi
      echo "@FLUSHFAIL $set $kind $k $verdict $at | $said; first: $(head -1 /tmp/ff.err | cut -c1-160) | named $named of $n$([ "$(findings UNLISTED /tmp/ffnext.verify)" = 0 ] || echo ", $(findings UNLISTED /tmp/ffnext.verify) whole but not listed by their folder") | fsck: $fsck_after | next run: kopiert $(count ffnext kopiert), vorhanden $(count ffnext vorhanden), rc=$(rc ffnext)${problems:+ | $(echo "${problems#; }" | cut -c1-900)}"
      umount /ff
    done
  done
  finish
  ;;
script)
  # For looking into a failure by hand: runs the shell script stored on the
  # disk "script" (its bytes, padded with zeros).
  for cfs in vfat exfat; do mount_disk "card-$cfs" $cfs "/card-$cfs" ro; done
  tr -d '\000' < "$(disk script)" > /tmp/script.sh
  . /tmp/script.sh 2>&1
  finish
  ;;
*)
  echo "@INFO unknown job: $job"
  finish
  ;;
esac
