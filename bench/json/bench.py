#!/usr/bin/env python3
"""JSON codec benchmark: a generated interchange-form document (>= 20 MB)
read and written by the codec and by Python's json module, in one run.

Usage: bench/json/bench.py [BUILD_DIR]   (default: build-bench; the tree is
configured in Release mode with the benchmark programs by this script)."""
import json
import os
import random
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RUNS = 5


def node(t, c=None):
    return {"t": t} if c is None else {"t": t, "c": c}


def attr(rng):
    if rng.random() < 0.8:
        return ["", [], []]
    return ["id%d" % rng.randrange(1000), ["cls"], [["key", "value \"quoted\""]]]


def inlines(rng, depth):
    words = ["lorem", "ipsum", "dolor", "sit", "amet", "café", "naïve", "tab\there", "x<y"]
    out = []
    for _ in range(rng.randrange(5, 30)):
        r = rng.random()
        if r < 0.6 or depth == 0:
            out.append(node("Str", rng.choice(words)))
            out.append(node("Space"))
        elif r < 0.75:
            out.append(node(rng.choice(["Emph", "Strong", "Strikeout"]),
                            inlines(rng, depth - 1)))
        elif r < 0.85:
            out.append(node("Link", [attr(rng), inlines(rng, depth - 1),
                                     ["https://example.org/%d" % rng.randrange(99), ""]]))
        elif r < 0.92:
            out.append(node("Code", [attr(rng), "x = y + %d" % rng.randrange(100)]))
        else:
            out.append(node("Math", [node("InlineMath"), "\\frac{a}{b}"]))
    return out


def cell(rng):
    return [attr(rng), node("AlignDefault"), 1, 1, [node("Plain", inlines(rng, 0))]]


def block(rng, depth):
    r = rng.random()
    if r < 0.55 or depth == 0:
        return node("Para", inlines(rng, 2))
    if r < 0.65:
        return node("Header", [rng.randrange(1, 4), attr(rng), inlines(rng, 1)])
    if r < 0.75:
        return node("BulletList", [[block(rng, depth - 1)] for _ in range(3)])
    if r < 0.82:
        return node("BlockQuote", [block(rng, depth - 1) for _ in range(2)])
    if r < 0.9:
        return node("CodeBlock", [attr(rng), "int main() {\n  return 0;\n}\n"])
    rows = [[attr(rng), [cell(rng) for _ in range(3)]] for _ in range(4)]
    return node("Table", [attr(rng), [None, []],
                          [[node("AlignLeft"), node("ColWidth", 0.25)]] * 3,
                          [attr(rng), rows[:1]], [[attr(rng), 0, [], rows[1:]]],
                          [attr(rng), []]])


def generate(min_bytes):
    rng = random.Random(7)
    blocks = []
    meta = {"title": node("MetaInlines", inlines(rng, 1)),
            "draft": node("MetaBool", False)}
    doc = {"rizozi-api-version": [1, 23, 1, 2], "meta": meta, "blocks": blocks}
    size = 0
    while size < min_bytes:
        chunk = [block(rng, 3) for _ in range(200)]
        blocks.extend(chunk)
        size += len(json.dumps(chunk, separators=(",", ":"), ensure_ascii=False))
    return json.dumps(doc, separators=(",", ":"), ensure_ascii=False)


def best(fn):
    times = []
    for _ in range(RUNS):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-bench")
    subprocess.run(["sh", os.path.join(ROOT, "bench/build.sh"), build, "codec_bench"],
                   check=True)
    exe = os.path.join(build, "bench", "codec_bench")

    text = generate(20_000_000)
    mb = len(text.encode()) / 1e6
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False, encoding="utf-8") as f:
        f.write(text)
        path = f.name
    try:
        out = subprocess.run([exe, path, str(RUNS)], check=True, capture_output=True,
                             text=True).stdout
    finally:
        os.unlink(path)
    codec = dict(line.split() for line in out.splitlines())
    value = json.loads(text)
    loads = mb / best(lambda: json.loads(text))
    dumped = json.dumps(value, separators=(",", ":"), ensure_ascii=False)
    dumps = len(dumped.encode()) / 1e6 / best(
        lambda: json.dumps(value, separators=(",", ":"), ensure_ascii=False))
    read, write = float(codec["codec_read_mb_s"]), float(codec["codec_write_mb_s"])
    print(f"document: {mb:.1f} MB, best of {RUNS}")
    print(f"codec read   {read:8.1f} MB/s   json.loads {loads:8.1f} MB/s   ratio {read / loads:.2f}")
    print(f"codec write  {write:8.1f} MB/s   json.dumps {dumps:8.1f} MB/s   ratio {write / dumps:.2f}")


if __name__ == "__main__":
    main()
