#!/usr/bin/env bash
# korvane-diagram render: a picture of a layer, diagram point (x, y) at pixel
# (x, y) over white; a rejected text exits 1 with the error and writes nothing.
set -u
tool="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }

cat > "$dir/flow.json" <<'JSON'
{"components":[{"id":"a","position":[40.0,30.0],"size":[100.0,50.0],"min_size":[10.0,10.0],"leve":0,"isShow":1,"direction":"right","theme":"color","type":"rect","z_order":0,"parent_id":null,"children_ids":[],"connections":[],"dynamic_data":{"color":"4294901760","borderColor":"4278190080","textColor":"4278190080","text":"","textSize":14.0,"textBold":false,"borderWidth":0.0,"textAlignment":"Alignment.center"}}],"links":[]}
JSON
"$tool" render --layer flow "$dir/flow.json" --out "$dir/flow.png" --size 200x100 || fail "render exit $?"
[ "$(identify -format '%wx%h' "$dir/flow.png")" = "200x100" ] || fail "size"
case "$(pixel "$dir/flow.png" 40 30)" in srgb*"255,0,0"*) ;; *) fail "top-left of the box: $(pixel "$dir/flow.png" 40 30)";; esac
case "$(pixel "$dir/flow.png" 39 29)" in srgb*"255,255,255"*) ;; *) fail "outside the box: $(pixel "$dir/flow.png" 39 29)";; esac

echo '{"components":[{"id":1}],"links":[]}' > "$dir/bad.json"
"$tool" render --layer mind "$dir/bad.json" --out "$dir/bad.png" 2> "$dir/err"
rc=$?
[ "$rc" = 1 ] || fail "rejected text: exit $rc"
[ -s "$dir/err" ] || fail "rejected text: no error"
[ ! -e "$dir/bad.png" ] || fail "rejected text: a picture was written"
echo ok
