#!/usr/bin/env bash
# The start benchmark, run by scripts/bench --start:
#   start-bench.sh TAGABLAGE EMPTY_WINDOW START_BENCH
# Under a display of its own (Xvfb, no window manager): the time from the
# start to the mapped window of Tagablage and of an empty Qt 6 window (and
# of that window with one label and with Tagablage's controls), medians of
# BENCH_RUNS (10); then, as root in a mount namespace of its
# own, the longest time each window's event loop did not answer during 20
# mount changes (10 mounts, 10 unmounts). Prints Markdown tables.
set -euo pipefail
program=$1 empty=$2 bench=$3
runs=${BENCH_RUNS:-10}

if [ -z "${START_BENCH_DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "start-bench: xvfb-run is missing (Debian: xvfb)" >&2; exit 1; }
  START_BENCH_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/runtime" "$work/card/DCIM/100CANON"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
# A card served as a camera, so that the window opens as with a card and
# no warning shows; nothing is copied.
export TAGABLAGE_CAMERA_PORTS="disk:$work/card"
export QT_QPA_PLATFORM=xcb

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minmax() { sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s–%s", lo, hi }'; }

"$bench" --runs 1 "$empty" >/dev/null  # fonts and libraries into the page cache
"$bench" --runs 1 "$program" >/dev/null
# In turn, one start of each a round, so that a load that comes and goes on
# a shared machine falls on all alike.
for _ in $(seq "$runs"); do
  "$bench" --runs 1 "$empty" >>"$work/empty.txt"
  "$bench" --runs 1 "$empty" --label >>"$work/label.txt"
  "$bench" --runs 1 "$empty" --widgets >>"$work/widgets.txt"
  "$bench" --runs 1 "$program" >>"$work/tagablage.txt"
done
e=$(median <"$work/empty.txt")
l=$(median <"$work/label.txt")
w=$(median <"$work/widgets.txt")
t=$(median <"$work/tagablage.txt")
echo "Start to a mapped window (ms, median of $runs; range):"
echo
echo "| program | median | range | vs empty window |"
echo "|---|---|---|---|"
echo "| empty Qt 6 window | $e | $(minmax <"$work/empty.txt") | 1.00× |"
echo "| Qt 6 window with one label | $l | $(minmax <"$work/label.txt") | $(awk -v t="$l" -v e="$e" 'BEGIN { printf "%.2f", t / e }')× |"
echo "| Qt 6 window with Tagablage's controls | $w | $(minmax <"$work/widgets.txt") | $(awk -v t="$w" -v e="$e" 'BEGIN { printf "%.2f", t / e }')× |"
echo "| Tagablage | $t | $(minmax <"$work/tagablage.txt") | $(awk -v t="$t" -v e="$e" 'BEGIN { printf "%.2f", t / e }')× |"
echo

if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  echo "The freeze measurement is left out: it mounts in a mount namespace of its own (root)."
  exit 0
fi
# 10 mounts and 10 unmounts under /media, where cards are mounted; a
# tmpfs is no drive, but each change makes the window read the mount table.
changes="for i in 1 2 3 4 5 6 7 8 9 10; do
  mkdir -p /media/start-bench/C\$i; mount -t tmpfs -o size=1m bench /media/start-bench/C\$i; sleep 0.3
  umount /media/start-bench/C\$i; sleep 0.3
done"
freeze() { unshare -m --propagation private "$bench" --freeze "$changes" "$@"; }
read -r fe fe_n < <(freeze "$empty")
read -r ft ft_n < <(freeze "$program")
echo "Longest time the event loop did not answer during 20 mount changes (ms; answers asked):"
echo
echo "| program | longest wait | answers |"
echo "|---|---|---|"
echo "| empty Qt 6 window | $fe | $fe_n |"
echo "| Tagablage | $ft | $ft_n |"
