#!/bin/sh
# validate.sh DATA: the desktop entry (desktop-file-validate, no message at
# all), the Solid actions (desktop-file-validate, which knows no Solid
# action: its one complaint about their Actions key is the format's own;
# and Solid's own parser for each predicate) and the AppStream metadata
# (appstreamcli validate --pedantic, no remark but the capitals of the
# id, which the desktop entry's file name and the window's class share, as
# freedesktop.org's reverse-domain names are written).
set -u
data=$1
failed=0
fail() { echo "FAIL: $*"; failed=1; }
for tool in desktop-file-validate appstreamcli solid-hardware5; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup --test installs it)"; exit 77; }
done

out=$(desktop-file-validate "$data/org.tagablage.Tagablage.desktop" 2>&1) || fail "desktop entry"
[ -z "$out" ] || fail "desktop entry: $out"

for action in "$data"/solid/*.desktop; do
  out=$(desktop-file-validate "$action" 2>&1 |
        grep -v 'key "Actions" is present in group "Desktop Entry", but the type is "Service"')
  [ -z "$out" ] || fail "$action: $out"
  grep -q '^X-KDE-ServiceTypes=Solid/Action$' "$action" || fail "$action: not a Solid action"
  predicate=$(sed -n 's/^X-KDE-Solid-Predicate=//p' "$action")
  [ -n "$predicate" ] || fail "$action: no predicate"
  # Without devices the query finds nothing; a predicate it cannot read
  # is said on standard error.
  parser=$(solid-hardware5 query "$predicate" 2>&1 | grep -i 'predicate parser')
  [ -z "$parser" ] || fail "$action: $parser"
  grep -q '^Exec=tagablage %[fi]$' "$action" || fail "$action: Exec does not hand the device to tagablage"
done
grep -q 'StorageVolume' "$data/solid/org.tagablage.Tagablage.card.desktop" || fail "card action: not for volumes"
grep -q 'IS Camera' "$data/solid/org.tagablage.Tagablage.camera.desktop" || fail "camera action: not for cameras"

out=$(appstreamcli validate --pedantic --no-color --no-net "$data/org.tagablage.Tagablage.metainfo.xml" 2>&1) ||
  fail "metainfo: $out"
remarks=$(echo "$out" | grep -E '^[IWEP]: ' | grep -v 'cid-contains-uppercase-letter')
[ -z "$remarks" ] || fail "metainfo: $remarks"

[ "$failed" = 0 ] && echo "desktop entry, Solid actions and metainfo are valid"
exit "$failed"
