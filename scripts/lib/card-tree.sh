# Builds the folder tree of a camera card: DCIM/100CANON with the project's
# real camera photos and DCIM/101CANON with a few generated ones dated
# 2026-12-14 and 2026-12-15. Sourced by the demo card script and the
# end-to-end test.

# A generated JPEG: start of image, an APP1 Exif block in Intel order whose
# IFD0 holds DateTimeOriginal at TIFF offset 26 (8 + 2 + 12 + 4), padding.
gen_jpeg() {  # path "yyyy:mm:dd"
  {
    printf '\xff\xd8\xff\xe1\x08\x00Exif\x00\x00'
    printf 'II\x2a\x00\x08\x00\x00\x00'
    printf '\x01\x00\x03\x90\x02\x00\x14\x00\x00\x00\x1a\x00\x00\x00\x00\x00\x00\x00'
    printf '%s 12:00:00\x00' "$2"
    head -c 4000 /dev/urandom
    printf '\xff\xd9'
  } > "$1"
}

# make_card_tree TREE SAMPLES [EXPECTED]: EXPECTED gets one line per photo,
# its path below DCIM, a tab, and the day folder it belongs in.
make_card_tree() {
  local tree=$1 samples=$2 expected=${3:-/dev/null} file folder _ day n name
  mkdir -p "$tree/DCIM/100CANON" "$tree/DCIM/101CANON"
  : > "$expected"
  while IFS=, read -r file folder _; do
    [ "$file" = file ] && continue
    cp "$samples/$file" "$tree/DCIM/100CANON/$file"
    printf '100CANON/%s\t%s\n' "$file" "${folder%\\}" >> "$expected"
  done < "$samples/expected.csv"
  for day in 2026-12-14 2026-12-15; do
    for n in 1 2; do
      name="GEN_${day//-/}_$n.JPG"
      gen_jpeg "$tree/DCIM/101CANON/$name" "${day//-/:}"
      printf '101CANON/%s\t%s\n' "$name" "$day" >> "$expected"
    done
  done
  touch -d '2020-01-02 03:04:05' "$tree"/DCIM/*/*
}
