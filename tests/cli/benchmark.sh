#!/usr/bin/env bash
# Times tagablage-cli on a generated card: a first run (everything copied), a
# second run (everything present), and cp -r of the same tree for comparison.
#
#   tests/cli/benchmark.sh BUILD_DIR/cli/tagablage-cli [PHOTOS] [WORK_FOLDER]
#
# The card holds copies of the camera samples with their capture dates moved
# over 60 days and their names numbered, in folders of 500 like a camera's.
set -euo pipefail

cli="$(realpath "$1")"
count="${2:-3000}"
work="${3:-$(mktemp -d)}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
samples="$here/tests/data/samples"

mkdir -p "$work/templates"
card="$work/card"
rm -rf "$card" "$work/dest" "$work/cp"
mkdir -p "$card/DCIM"

# One template per sample and day: every "yyyy:mm:dd hh:mm:ss" text in the
# file gets the new day, so the copies spread over many day folders.
mapfile -t files < <(cd "$samples" && ls *.jpg)
days=60
for f in "${files[@]}"; do
  for ((d = 0; d < days; d++)); do
    t="$work/templates/${d}_$f"
    [ -e "$t" ] && continue
    cp "$samples/$f" "$t"
    chmod u+w "$t"
    day=$(printf '2023:%02d:%02d' $((1 + d / 28)) $((1 + d % 28)))
    { grep -obUaP '\d{4}:\d\d:\d\d \d\d:\d\d:\d\d' "$t" || true; } | cut -d: -f1 | while read -r offset; do
      printf '%s' "$day" | dd of="$t" bs=1 seek="$offset" conv=notrunc status=none
    done
  done
done

for ((i = 0; i < count; i++)); do
  folder="$card/DCIM/$((100 + i / 500))CANON"
  [ -d "$folder" ] || mkdir "$folder"
  f="${files[i % ${#files[@]}]}"
  cp "$work/templates/$(( (i / ${#files[@]}) % days ))_$f" "$(printf '%s/IMG_%04d.JPG' "$folder" "$i")"
done
sync

bytes=$(du -sb "$card" | cut -f1)
echo "card: $count photos, $((bytes / 1024 / 1024)) MiB in $card"

timed() {  # label, command...
  local label="$1"; shift
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v l="$label" -v s="$start" -v e="$end" -v n="$count" \
    'BEGIN { t = e - s; printf "%-34s %7.2f s  %8.0f photos/s\n", l, t, n / t }'
}

timed "tagablage-cli, first run" "$cli" "$card" "$work/dest"
timed "tagablage-cli, all present" "$cli" "$card" "$work/dest"
timed "tagablage-cli --dry-run, all present" "$cli" --dry-run "$card" "$work/dest"
timed "cp -r" cp -r "$card" "$work/cp"
rm -rf "$work/cp"
timed "cp -r, then sync" bash -c 'cp -r "$1" "$2" && sync' _ "$card" "$work/cp"
echo "(work folder: $work)"
