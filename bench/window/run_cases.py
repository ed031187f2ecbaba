#!/usr/bin/env python3
"""Runs the program under an X server with the ping probe and prints the
window's figures for a few heavy cases. See README.md in this folder.

  DISPLAY=:N run_cases.py [--build DIR] [--runs R] CASE...
  CASE: search | caret | sync | paragraph | stroke | stroke-pings | flowchart
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SEED = os.path.join(HERE, "seed_folder.py")


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


class Probe:
    """The ping probe on the program's window; each command answers one line."""

    def __init__(self, exe, pid):
        self.p = subprocess.Popen([exe, "--pid", str(pid)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, bufsize=1)
        line = self.p.stderr.readline()
        m = re.match(r"window (0x[0-9a-f]+)", line)
        if not m:
            raise RuntimeError("probe: " + line + self.p.stderr.read())
        self.window = int(m.group(1), 16)
        self.phases = {}

    def ask(self, command):
        self.p.stdin.write(command + "\n")
        self.p.stdin.flush()
        line = self.p.stdout.readline().strip()
        if line.startswith("phase "):
            name, rest = line[6:].split(" ", 1)
            fields = dict(kv.split("=") for kv in rest.split())
            fields = {k: float(v) for k, v in fields.items()}
            fields["load"] = load()
            self.phases[name] = fields
        return line

    def mark(self, name):
        return self.ask("mark " + name)

    def settle(self, ms=1000):
        return self.ask("settle %d" % ms)

    def baseline(self, seconds=2.0):
        """An idle span: its processor rate (pings, caret) is taken off later phases."""
        self.mark("idle")
        time.sleep(seconds)
        self.ask("idle")

    def end(self):
        self.ask("end")
        self.p.wait(timeout=30)


class Run:
    """A temporary HOME with a data folder, the program started on it."""

    def __init__(self, build):
        self.build = build
        self.home = tempfile.mkdtemp(prefix="korvane-window-")
        self.data = os.path.join(self.home, "Documents", "korvane")
        os.makedirs(self.data)
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                        XDG_CACHE_HOME=os.path.join(self.home, ".cache"), KORVANE_KEYRING="off",
                        QT_QPA_PLATFORM="xcb")
        self.env.pop("XDG_DOCUMENTS_DIR", None)
        self.app = None
        self.service = None
        self.log = open(os.path.join(self.home, "program.log"), "w")

    def tool(self, name, *args):
        exe = os.path.join(self.build, "tools", name.split("-")[1], name)
        return subprocess.run([exe, *args], env=self.env, check=True, capture_output=True, text=True).stdout

    def seed(self, kind, size):
        subprocess.run([sys.executable, SEED, self.data, kind, str(size)], check=True)

    def start_service(self):
        exe = os.path.join(self.build, "tools", "fake_service", "korvane-fake-service")
        self.service_log = os.path.join(self.home, "service.log")
        self.service = subprocess.Popen([exe, "--sync-on", "--seconds", "1800", "--log", self.service_log],
                                        stdout=subprocess.PIPE, text=True)
        url = self.service.stdout.readline().split()[1]
        for k, v in {"KORVANE_SITE_URL": url, "KORVANE_AI_URL": url, "KORVANE_FILE_HOST_URL": url + "/files",
                     "KORVANE_UPLOAD_URL": url + "/upload", "KORVANE_SERVICE_DOMAIN": "127.0.0.1"}.items():
            self.env[k] = v
        return url

    def start(self):
        self.started = time.monotonic()
        exe = os.path.join(self.build, "src", "app", "korvane")
        self.app = subprocess.Popen([exe], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        return self.app.pid

    def geometry(self, window):
        out = subprocess.run(["xdotool", "getwindowgeometry", str(window)], capture_output=True, text=True).stdout
        x, y = map(int, re.search(r"Position: (\d+),(\d+)", out).groups())
        w, h = map(int, re.search(r"Geometry: (\d+)x(\d+)", out).groups())
        return x, y, w, h

    def shot(self, name, *options):
        path = os.path.join(self.home, name)
        subprocess.run(["import", "-window", "root", *options, path], check=True, env=self.env)
        return path

    def stop(self):
        if self.app and self.app.poll() is None:
            self.app.terminate()
            try:
                self.app.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.app.kill()
        if self.service and self.service.poll() is None:
            self.service.terminate()
            self.service.wait()
        self.log.close()


def ink(path, x, y, w, h):
    """The share of dark pixels in a rectangle of a screenshot."""
    out = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "-colorspace", "Gray",
                          "-threshold", "60%", "-negate", "-format", "%[fx:mean]", "info:"],
                         capture_output=True, text=True).stdout
    return float(out or 0)


def typed_keys(probe, keys, prefix, settle_ms=1000):
    for i, key in enumerate(keys):
        probe.mark("%s%d" % (prefix, i + 1))
        xdo("key", "--clearmodifiers", key)
        probe.settle(settle_ms)


def start_on_notes(run, probe_exe):
    """The program on a folder of 10,000 notes, settled: its probe and window geometry."""
    run.seed("notes", 10000)
    probe = Probe(probe_exe, run.start())
    probe.settle(1500)
    return probe, run.geometry(probe.window)


def case_search(run, probe_exe, keep):
    probe, (x, y, w, h) = start_on_notes(run, probe_exe)
    probe.mark("focus")
    xdo("mousemove", x + SEARCH_AT[0], y + SEARCH_AT[1], "click", 1)
    probe.settle(1000)
    probe.baseline()
    typed_keys(probe, list("meeting") + ["space", "n", "o"], "char")
    probe.mark("after")
    shot = run.shot("search.png") if keep else None
    probe.end()
    rows = {k: v for k, v in probe.phases.items() if k.startswith("char")}
    later = [v for k, v in rows.items() if k != "char1"]
    return [
        ("search: first char", rows["char1"]["net_cpu_ms"], rows["char1"]["worst_ms"], rows["char1"]["load"]),
        ("search: later chars, worst", max(v["net_cpu_ms"] for v in later), max(v["worst_ms"] for v in later),
         later[-1]["load"]),
        ("search: later chars, mean", sum(v["net_cpu_ms"] for v in later) / len(later),
         sum(v["worst_ms"] for v in later) / len(later), later[-1]["load"]),
        ("search: idle rate (ms/s with caret)", probe.phases["idle"]["cpu_ms"] / probe.phases["idle"]["wall_ms"] * 1000,
         probe.phases["idle"]["worst_ms"], probe.phases["idle"]["load"]),
    ], shot


def case_sync(run, probe_exe, keep):
    url = run.start_service()
    # Signed in on an empty folder, so the sign-in's own sync has nothing to do;
    # the notes come after and the program's start-up sync sends them all.
    run.tool("korvane-store", "--data", run.data, "--server", url, "account", "login", "13800000000", "123456")
    run.tool("korvane-store", "--data", run.data, "--server", url, "crypt", "set-password", "window-run")
    # A signed-in account's notes are listed in an index of its own.
    index_name = "13800000000-db.json"
    subprocess.run([sys.executable, SEED, run.data, "notes", "10000", "--keep-index", "--index", index_name],
                   check=True)
    # The sync password's digest, as the account page keeps it once checked.
    index_path = os.path.join(run.data, index_name)
    with open(index_path, encoding="utf-8") as f:
        index = json.load(f)
    if not index.get("md5key"):
        index["md5key"] = hashlib.md5(b"window-run").hexdigest()
        index["md5keyState"] = "checked"
    with open(index_path, "w", encoding="utf-8") as f:
        json.dump(index, f, ensure_ascii=False, separators=(",", ":"))
    before = os.path.getsize(run.service_log)
    pid = run.start()
    probe = Probe(probe_exe, pid)
    probe.mark("sync")
    # Ends once the service heard nothing for 3 s and the window is idle.
    last_size, last_growth = -1, time.monotonic()
    while True:
        size = os.path.getsize(run.service_log)
        if size != last_size:
            last_size, last_growth = size, time.monotonic()
        elif time.monotonic() - last_growth > 3:
            break
        time.sleep(0.1)
    probe.settle(1000)
    probe.mark("after")
    shot = run.shot("sync.png") if keep else None
    probe.end()
    with open(run.service_log) as f:
        requests = f.read()[before:].splitlines()
    saves = sum("/doc/save" in r for r in requests)
    s = probe.phases["sync"]
    wall = last_growth - run.started
    return [("sync: wall s (launch to last request)", wall, s["worst_ms"], s["load"]),
            ("sync: window-thread CPU ms / pings over 50|100", s["cpu_ms"], "%d|%d" % (s["over50"], s["over100"]), s["load"]),
            ("sync: requests / saves", len(requests), saves, s["load"])], shot


def case_paragraph(run, probe_exe, keep):
    run.seed("paragraph", 3500000)
    pid = run.start()
    probe = Probe(probe_exe, pid)
    probe.mark("open")
    probe.settle(1500)
    x, y, w, h = run.geometry(probe.window)
    cx, cy = x + w * 2 // 3, y + h // 2
    xdo("mousemove", cx, cy)
    probe.mark("scroll")
    # Wheel notches until a screenshot of the window stops changing.
    last, notches = None, 0
    while notches < 20000:
        xdo("click", "--repeat", 200, "--delay", 5, 5)
        notches += 200
        probe.settle(500)
        path = run.shot("scroll.png")
        digest = subprocess.run(["md5sum", path], capture_output=True, text=True).stdout.split()[0]
        if digest == last:
            break
        last = digest
    probe.mark("look")
    shot = run.shot("paragraph-end.png")
    page_area = (x + w * 2 // 5 + 20, y + 80, w * 3 // 5 - 60, h - 160)
    page_ink = ink(shot, *page_area)
    # The canvas ends with the rest of its last page tile below the text (and
    # 120 px past it): back up one notch (60 px) at a time to the text's end.
    text_ink, up = page_ink, 0
    while text_ink == 0 and up < 30:
        xdo("click", 4)
        up += 1
        probe.settle(300)
        shot = run.shot("paragraph-text-end.png")
        text_ink = ink(shot, *page_area)
    xdo("key", "--clearmodifiers", "ctrl+End")
    probe.settle(1000)
    probe.baseline()
    typed_keys(probe, list("abcdefghij"), "key")
    probe.mark("after")
    probe.end()
    keys = [v for k, v in probe.phases.items() if k.startswith("key")]
    o, s = probe.phases["open"], probe.phases["scroll"]
    return [("paragraph: open to idle ms", o["wall_ms"], o["worst_ms"], o["load"]),
            ("paragraph: scroll %d notches, CPU ms" % notches, s["cpu_ms"], s["worst_ms"], s["load"]),
            ("paragraph: dark pixels % at the page's end", 100 * page_ink, 0, s["load"]),
            ("paragraph: dark pixels %% at the text's end, %d up" % up, 100 * text_ink, 0, s["load"]),
            ("paragraph: typed key CPU ms, worst", max(v["net_cpu_ms"] for v in keys),
             max(v["worst_ms"] for v in keys), keys[-1]["load"]),
            ("paragraph: typed key CPU ms, mean", sum(v["net_cpu_ms"] for v in keys) / len(keys),
             sum(v["worst_ms"] for v in keys) / len(keys), keys[-1]["load"])], shot


# Maps a channel's level to 1 when under 60% grey.
DARK = bytes(1 if v < 153 else 0 for v in range(256))


def region_stats(path, x, y, w, h):
    """A raw (PPM, 8 bits) screenshot's rectangle: the share of dark pixels
    (by the green level, every fourth pixel of every fourth row) and a
    digest of all its pixels."""
    with open(path, "rb") as f:
        data = f.read()
    fields = data.split(maxsplit=4)
    width = int(fields[1])
    pixels = data[len(data) - width * int(fields[2]) * 3:]
    digest, dark, seen = hashlib.sha1(), 0, 0
    for row in range(y, y + h):
        line = pixels[(row * width + x) * 3:(row * width + x + w) * 3]
        digest.update(line)
        if (row - y) % 4 == 0:
            greens = line[1::12]
            seen += len(greens)
            dark += sum(greens.translate(DARK))
    return dark / max(seen, 1), digest.hexdigest()


def case_stroke(run, probe_exe, keep):
    run.seed("stroke", 1000000)
    pid = run.start()
    probe = Probe(probe_exe, pid)
    found = time.monotonic()
    probe.mark("open")
    x, y, w, h = run.geometry(probe.window)
    page = (x + w * 2 // 5 + 20, y + 80, w * 3 // 5 - 60, h - 160)
    title = (x + w * 2 // 5 + 20, y + 50, 240, 30)  # the note's title, once the page replaces the loading view
    # Raw screenshots until the page shows, then until the stroke shows on
    # it, then until the page stops changing (a draft replaced by the exact
    # stroke) for two seconds.
    page_s = drawn_s = settled_s = -1.0
    last = None
    while time.monotonic() - found < 60:
        shot = run.shot("stroke.ppm", "-depth", "8")
        at = time.monotonic() - found
        if keep:
            shutil.copy(shot, os.path.join(run.home, "stroke-%05.2f.ppm" % at))
        if page_s < 0:
            if region_stats(shot, *title)[0] > 0.01:
                page_s = at
            else:
                continue
        share, digest = region_stats(shot, *page)
        if drawn_s < 0 and share > 0.05:
            drawn_s = settled_s = at
        if drawn_s >= 0:
            if digest != last:
                settled_s = at
            elif at - settled_s > 2:
                break
        last = digest
    probe.settle(1500)
    probe.mark("after")
    shot = run.shot("stroke.png")
    stroke_ink = ink(shot, *page)
    probe.end()
    o = probe.phases["open"]
    since = lambda t: t - page_s if t >= 0 and page_s >= 0 else -1.0
    return [("stroke: window shown to idle ms", o["wall_ms"], o["worst_ms"], o["load"]),
            ("stroke: window-thread CPU ms / pings over 50|100", o["cpu_ms"], "%d|%d" % (o["over50"], o["over100"]),
             o["load"]),
            ("stroke: page s after the window showed (-1: never)", page_s, 0, o["load"]),
            ("stroke: first ink s after the page (-1: never)", since(drawn_s), 0, o["load"]),
            ("stroke: last change s after the page", since(settled_s), 0, o["load"]),
            ("stroke: ink share of the page", stroke_ink, 0, o["load"])], shot


def case_stroke_pings(run, probe_exe, keep):
    """The stroke case without screenshots (which hold the X server): the
    window's own answers from its start until it has been idle for four
    seconds (the note's read leaves it idle for a couple before the page)."""
    run.seed("stroke", 1000000)
    probe = Probe(probe_exe, run.start())
    probe.mark("open")
    probe.settle(4000)
    probe.mark("after")
    probe.end()
    o = probe.phases["open"]
    return [("stroke, no shots: window shown to idle ms", o["wall_ms"], o["worst_ms"], o["load"]),
            ("stroke, no shots: window CPU ms / pings over 50|100", o["cpu_ms"], "%d|%d" % (o["over50"], o["over100"]),
             o["load"])], None


def process_cpu_s(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def settle_process(pid, quiet_s=1.5, share=0.05, limit_s=120):
    """Until the whole program (its jobs too) used under `share` of a core for `quiet_s`."""
    ends = time.monotonic() + limit_s
    last, since = process_cpu_s(pid), time.monotonic()
    while time.monotonic() < ends:
        time.sleep(0.25)
        now = process_cpu_s(pid)
        if now - last > share * (time.monotonic() - since):
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet_s:
            return


def case_flowchart(run, probe_exe, keep):
    run.seed("flowchart", 200000)
    pid = run.start()
    probe = Probe(probe_exe, pid)
    probe.mark("open")
    settle_process(pid)
    probe.settle(1500)
    x, y, w, h = run.geometry(probe.window)
    # The note list's first row is the flowchart (the latest), the second a small note.
    first, second = (x + LIST_AT[0], y + LIST_AT[1]), (x + LIST_AT[0], y + LIST_AT[1] + LIST_ROW)
    rows = []
    for name, at in (("away", second), ("back", first)):
        probe.mark(name)
        xdo("mousemove", *at, "click", 1)
        settle_process(pid)
        probe.settle(1500)
        probe.mark("after")
        shot = run.shot("flowchart-%s.png" % name)
        p = probe.phases[name]
        rows.append(("flowchart: %s to idle ms" % name, p["wall_ms"], p["worst_ms"], p["load"]))
        rows.append(("flowchart: %s CPU ms / pings over 50|100" % name, p["cpu_ms"],
                     "%d|%d" % (p["over50"], p["over100"]), p["load"]))
    probe.end()
    o = probe.phases["open"]
    return [("flowchart: open at start to idle ms", o["wall_ms"], o["worst_ms"], o["load"])] + rows, shot


# The search box, from the window's top-left (the default window size).
SEARCH_AT = (int(os.environ.get("SEARCH_X", "290")), int(os.environ.get("SEARCH_Y", "25")))
# The note list's first row, and the step to the next (the default window size).
LIST_AT = (int(os.environ.get("LIST_X", "270")), int(os.environ.get("LIST_Y", "64")))
LIST_ROW = int(os.environ.get("LIST_ROW", "75"))


def case_caret(run, probe_exe, keep):
    probe, (x, y, w, h) = start_on_notes(run, probe_exe)
    rows = []
    # The caret in the note page, then in the search box: the window thread's
    # processor time per second while it blinks (the pings' cost in both).
    for name, at in (("page", (w * 2 // 3, h // 2)), ("search box", SEARCH_AT)):
        xdo("mousemove", x + at[0], y + at[1], "click", 1)
        probe.settle(1000)
        probe.mark("blink")
        time.sleep(5)
        probe.mark("after")
        b = probe.phases["blink"]
        rows.append(("caret: %s, CPU ms/s" % name, b["cpu_ms"] / b["wall_ms"] * 1000, b["worst_ms"], b["load"]))
    shot = run.shot("caret.png") if keep else None
    probe.end()
    return rows, shot


CASES = {"search": case_search, "caret": case_caret, "sync": case_sync, "paragraph": case_paragraph,
         "stroke": case_stroke, "stroke-pings": case_stroke_pings,
         "flowchart": case_flowchart}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"))
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--keep", action="store_true", help="keep the temporary HOME (logs, screenshots)")
    ap.add_argument("cases", nargs="+", choices=sorted(CASES))
    a = ap.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("DISPLAY is not set (start Xvfb first)")
    build = os.path.abspath(a.build)
    probe_exe = os.path.join(build, "bench", "window", "korvane-ping-probe")
    print("%-48s %12s %12s  %s" % ("figure", "value", "worst ping", "load"))
    for case in a.cases:
        for i in range(a.runs):
            run = Run(build)
            try:
                rows, shot = CASES[case](run, probe_exe, a.keep)
                for name, value, worst, ld in rows:
                    v = "%12.1f" % value if isinstance(value, float) else "%12s" % value
                    wst = "%12.1f" % worst if isinstance(worst, float) else "%12s" % worst
                    print("%-48s %s %s  %s" % (name, v, wst, ld), flush=True)
                if a.keep:
                    print("  kept", run.home, flush=True)
            finally:
                run.stop()
                if not a.keep:
                    shutil.rmtree(run.home, ignore_errors=True)


if __name__ == "__main__":
    main()
