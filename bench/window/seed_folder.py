#!/usr/bin/env python3
"""Writes a data folder for the window runs, in the store's own file forms
(entity/<id>.json per note and the index db.json), as the benchmarks'
generated stores do.

  seed_folder.py DIR notes N          N notes, top-level notes with 99 children each
  seed_folder.py DIR paragraph CHARS  one note whose text is one paragraph
  seed_folder.py DIR stroke POINTS    one drawing note with one dense stroke in its first screen
  seed_folder.py DIR flowchart SHAPES one flowchart note of SHAPES boxes with texts in a 25-column grid

--index NAME writes that index (a signed-in account's "ACCOUNT-db.json") instead of db.json;
--keep-index keeps the other keys of an index already there (a signed-in account), but
its last sync time.

The single-note cases also hold 20 small notes, and the big note is the open one.
"""
import json
import math
import os
import sys
import uuid

BASE_TIME = 1700000000000


def record(title, parent="", content="\n\n", paint=None, mode="TEXT", tags=None, update=0):
    return {
        "id": str(uuid.uuid4()),
        "version": "2.7.0",
        "status": 0,
        "title": title,
        "mode": mode,
        "summary": "",
        "content": content,
        "paint": json.dumps(paint or [], ensure_ascii=False, separators=(",", ":")),
        "height": 1286,
        "isSecret": False,
        "isShowBg": False,
        "width": 900,
        "createTime": str(BASE_TIME + update),
        "updateTime": str(BASE_TIME + update),
        "tags": tags or [],
        "messages": "[]",
        "children": [],
        "parent": parent,
        "askParentId": "",
        "bgFilePath": "",
        "mindMapContent": "",
        "flowChartContent": "",
    }


SUMMARY = ["id", "version", "status", "title", "summary", "isSecret", "isShowBg", "tags", "parent",
           "askParentId", "children", "createTime", "updateTime"]


def dump(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def write(folder, notes, open_id, keep_index=False, index_name="db.json"):
    os.makedirs(os.path.join(folder, "entity"), exist_ok=True)
    for n in notes:
        with open(os.path.join(folder, "entity", n["id"] + ".json"), "w", encoding="utf-8") as f:
            f.write(dump(n))
    index = {}
    if keep_index and os.path.exists(os.path.join(folder, index_name)):
        with open(os.path.join(folder, index_name), encoding="utf-8") as f:
            index = json.load(f)
        # The notes written are new to any service: the next sync is a full one.
        index.pop("lastUpdateTime", None)
    index.update({
        "allNoteList": [n["id"] for n in notes],
        "foldList": [n["id"] for n in notes if not n["parent"]],
        "curEntity": open_id,
        "entityVos": {n["id"]: {k: n[k] for k in SUMMARY} for n in notes},
    })
    with open(os.path.join(folder, index_name), "w", encoding="utf-8") as f:
        f.write(dump(index))


def many(count):
    notes, top = [], None
    for i in range(count):
        is_top = i % 100 == 0
        body = ("第 %d 篇笔记的正文，包含一些文字和 **markdown** 格式。\n\n- item\n- item\n\n" % i) * 4
        n = record("笔记 %d meeting notes" % i, "" if is_top else top["id"], body,
                   tags=["work"] if i % 7 == 0 else [], update=i)
        # Each note's place among its siblings, as the program keeps them.
        if is_top:
            n["askParentId"] = str(i // 100)
            top = n
        else:
            n["askParentId"] = str(len(top["children"]))
            top["children"].append(n["id"])
        notes.append(n)
    return notes


def stroke(points):
    # Inside the first screen of a 1200 x 800 page, about 1000 x 640 units.
    xs, ys = [], []
    for i in range(points):
        xs.append(round(600 + 440 * math.sin(i * 0.0007) + 50 * math.sin(i * 0.05), 2))
        ys.append(round(400 + 270 * math.cos(i * 0.0003) + 40 * math.cos(i * 0.04), 2))
    path = "[" + ",".join('{"x":%.2f,"y":%.2f}' % p for p in zip(xs, ys)) + "]"
    start = {"x": xs[0], "y": ys[0]}
    rec = {"paintType": "simpleLine", "startPoint": start, "endPoint": start, "path": path,
           "color": "4278190080", "thickness": 1.6, "xLeft": min(xs), "xRight": max(xs),
           "yTop": min(ys), "yBottom": max(ys)}
    return dump(rec)


def flowchart(shapes):
    box = ('{"id":"%s","position":[%.2f,%.2f],"size":[120.0,60.0],"min_size":[60.0,30.0],"type":"rect",'
           '"z_order":%d,"parent_id":null,"children_ids":[],"connections":[],"dynamic_data":{"color":"4294967295",'
           '"borderColor":"4280361249","textColor":"4280361249","text":"步骤 %d：检查输入"}}')
    boxes = (box % (uuid.UUID(int=i + 1), (i % 25) * 160.5, (i // 25) * 95.25, i, i) for i in range(shapes))
    return '{"components":[' + ",".join(boxes) + '],"links":[]}'


def main():
    args = sys.argv[1:]
    index_name = "db.json"
    if "--index" in args:
        at = args.index("--index")
        index_name = args[at + 1]
        del args[at:at + 2]
    keep_index = "--keep-index" in args
    args = [a for a in args if a != "--keep-index"]
    if len(args) != 3:
        sys.exit(__doc__)
    folder, kind, size = args[0], args[1], int(args[2])
    if kind == "notes":
        notes = many(size)
        write(folder, notes, notes[0]["id"], keep_index, index_name)
        return
    small = [record("小笔记 %d" % i, content="一些文字 %d\n\n" % i, update=i) for i in range(20)]
    if kind == "paragraph":
        unit = "一段很长的同步文字，with a few words 和标点。"
        big = record("长段落", content=(unit * (size // len(unit) + 1))[:size], update=100)
    elif kind == "stroke":
        big = record("密集笔画", paint=[stroke(size)], mode="PAINT", update=100)
    elif kind == "flowchart":
        big = record("大流程图", mode="FLOW", update=100)
        big["flowChartContent"] = flowchart(size)
    else:
        sys.exit(__doc__)
    write(folder, [big] + small, big["id"])


if __name__ == "__main__":
    main()
