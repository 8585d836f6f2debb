# Sourced by the scripts that make the test machine's cards.
# card_photos TREE SAMPLES PHOTOS: TREE/big/DCIM/100TEST holds PHOTOS real
# camera photos, each padded with random bytes (16-48 kB): every sample
# once, then the small ones over and over; TREE/big/EXPECTED lists them
# (path below DCIM, tab, day folder). Draws on the caller's RANDOM, so a
# seed set before makes the same card.
card_photos() {
  local tree=$1 samples=$2 photos=$3 row file folder name i
  local -a rows small_rows=()
  mkdir -p "$tree/big/DCIM/100TEST"
  mapfile -t rows < <(tail -n +2 "$samples/expected.csv")
  for row in "${rows[@]}"; do
    file=${row%%,*}
    [ "$(stat -c %s "$samples/$file")" -lt 100000 ] && small_rows+=("$row")
  done
  for i in $(seq "$photos"); do
    if [ "$i" -le "${#rows[@]}" ]; then row=${rows[i - 1]}; else row=${small_rows[RANDOM % ${#small_rows[@]}]}; fi
    IFS=, read -r file folder _ <<< "$row"
    name=$(printf 'IMG_%04d.JPG' "$i")
    { cat "$samples/$file"; head -c $((16384 + RANDOM)) /dev/urandom; } > "$tree/big/DCIM/100TEST/$name"
    printf '100TEST/%s\t%s\n' "$name" "${folder%\\}" >> "$tree/big/EXPECTED"
  done
}
