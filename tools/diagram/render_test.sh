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
# The catalogue as a layer: 32 shapes, light or dark, rendered as a sheet.
"$tool" shapes > "$dir/shapes.json" || fail "shapes exit $?"
[ "$("$tool" dump < "$dir/shapes.json" | grep -c '^component ')" = 32 ] || fail "shapes: not 32 components"
grep -q '"id":"lane_block"' "$dir/shapes.json" || fail "shapes: ids are the types"
"$tool" shapes --dark | grep -q '"color":"4280163870"' || fail "shapes --dark: no dark fill"
"$tool" render --layer flow "$dir/shapes.json" --out "$dir/sheet.png" || fail "sheet exit $?"
# The first shape, a rectangle at (20, 20), has a black border around a white fill.
case "$(pixel "$dir/sheet.png" 20 40)" in srgb*"0,0,0"*) ;; *) fail "sheet border: $(pixel "$dir/sheet.png" 20 40)";; esac
case "$(pixel "$dir/sheet.png" 70 50)" in srgb*"255,255,255"*) ;; *) fail "sheet fill: $(pixel "$dir/sheet.png" 70 50)";; esac

# What the format accepts renders: unknown and null types, zero and negative
# sizes, a lifeline 1e9 long and a text of 100,000 characters.
long=$(head -c 100000 /dev/zero | tr '\0' 'x')
comp() { echo "{\"id\":\"$1\",\"position\":[10.0,10.0],\"size\":[$3,$4],\"min_size\":[1.0,1.0],\"leve\":0,\"isShow\":1,\"direction\":\"right\",\"theme\":\"color\",\"type\":$2,\"z_order\":0,\"parent_id\":null,\"children_ids\":[],\"connections\":[],\"dynamic_data\":{\"color\":\"4294901760\",\"borderColor\":\"4278190080\",\"textColor\":\"4278190080\",\"text\":\"$5\",\"textSize\":14.0,\"textBold\":false,\"borderWidth\":1.0,\"textAlignment\":\"Alignment.center\"}}"; }
{
  echo '{"components":['
  comp a '"star"' 100.0 50.0 x; echo ,
  comp b null 100.0 50.0 x; echo ,
  comp c '"rect"' 0.0 50.0 x; echo ,
  comp d '"oval"' -100.0 -50.0 x; echo ,
  comp e '"lane_life"' 160.0 1000000000.0 x; echo ,
  comp f '"lane_block"' 300.0 120.0 "$long"
  echo '],"links":[]}'
} > "$dir/bad_input.json"
timeout 20 "$tool" render --layer flow "$dir/bad_input.json" --out "$dir/bad_input.png" --size 400x300 || fail "bad input: exit $?"


# apply --layer mind: "emoji ID TEXT" puts the emoji in front of the node's
# text and fits the width (w + 26), or keeps a width the minimum would refuse.
mind() { echo "{\"id\":\"$1\",\"position\":[40.0,30.0],\"size\":[$2,45.0],\"min_size\":[$3,45.0],\"leve\":1,\"isShow\":1,\"direction\":\"right\",\"theme\":\"color\",\"type\":\"mind\",\"z_order\":0,\"parent_id\":null,\"children_ids\":[],\"connections\":[],\"dynamic_data\":{\"color\":\"4294901760\",\"borderColor\":\"4278190080\",\"textColor\":\"4278190080\",\"text\":\"分支\",\"textSize\":16.0,\"textBold\":false,\"borderWidth\":0.0,\"textAlignment\":\"Alignment.center\"}}"; }
echo "{\"components\":[$(mind a 110.0 60.0),$(mind b 300.0 300.0)],\"links\":[]}" > "$dir/mind.json"
printf 'emoji a 🔔\nemoji b ⭐\n' | "$tool" apply --layer mind "$dir/mind.json" > "$dir/mind_out.json" 2> "$dir/err" || fail "emoji: exit $? $(cat "$dir/err")"
grep -q '"text":"🔔分支"' "$dir/mind_out.json" || fail "emoji: no bell in front"
grep -q '"text":"⭐分支"' "$dir/mind_out.json" || fail "emoji: text not changed under the minimum"
grep -q '"id":"b","position":\[40.0,30.0\],"size":\[300.0,45.0\]' "$dir/mind_out.json" || fail "emoji: width under the minimum changed"
grep -q '"id":"a","position":\[40.0,30.0\],"size":\[110.0,' "$dir/mind_out.json" && fail "emoji: width not fitted"
printf 'emoji zz 🔔\nemoji a nope\n' | "$tool" apply --layer mind "$dir/mind.json" > /dev/null 2> "$dir/err"
[ "$?" = 1 ] && grep -q "line 1: no node zz" "$dir/err" && grep -q "line 2: not an emoji" "$dir/err" || fail "emoji: bad lines"
echo ok
