#!/usr/bin/env bash
# korvane-page on a note that the single-note exchange merges when it opens:
# the store loads the note again on a new page, and the actions and the JSON
# line follow that page (every run ends with exit 0 and the typed text).
# Arguments: korvane-page, korvane-store, korvane-fake-service.
set -u
page="$1" store="$2" fake="$3"
dir=$(mktemp -d)
fakepid=""
cleanup() { [ -n "$fakepid" ] && kill "$fakepid" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
export HOME="$dir/home" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$dir/data"

"$fake" --seconds 120 --sync-on > "$dir/fake.out" &
fakepid=$!
for _ in $(seq 300); do grep -q '^url ' "$dir/fake.out" 2>/dev/null && break; sleep 0.1; done
url=$(sed -n 's/^url //p' "$dir/fake.out")
[ -n "$url" ] || fail "no fake service"
run() { "$store" --data "$dir/data" --server "$url" "$@" > "$dir/store.out" 2>&1 || fail "korvane-store $*: $(cat "$dir/store.out")"; }
run account code reader@example.com
run account login reader@example.com 123456
run account info
run crypt set-password secret1
run sync

for i in 1 2 3 4 5 6; do
  # A note the service has not seen: opening it exchanges it, and the merge reloads it.
  run add "第$i篇"
  id=$(tail -n 1 "$dir/store.out")
  "$page" --data "$dir/data" --note "$id" --server "$url" --size 600x400 --tick 50 --type "abc$i" > "$dir/page.out" 2> "$dir/page.err"
  rc=$?
  [ "$rc" = 0 ] || fail "run $i: exit $rc: $(tail -n 3 "$dir/page.err")"
  grep -q '^input-done$' "$dir/page.out" || fail "run $i: no input-done"
  tail -n 1 "$dir/page.out" | grep -q "\"note\":\"$id\"" || fail "run $i: another note: $(tail -c 300 "$dir/page.out")"
  grep -q "abc$i" "$dir/data/entity/$id.json" || fail "run $i: the typed text was not saved"
done
echo "ok"
