#!/usr/bin/env python3
"""The DocBook writer beside the HTML5 writer on one 10 MB document (the
CommonMark document of bench/html/bench.py, read once per process), then
the DocBook writer's scaling run on deep documents and runs of headers.

Usage: bench/docbook/writer.py [BUILD_DIR] [RUNS]   (default: build-bench; 3 runs)."""
import importlib.util
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

spec = importlib.util.spec_from_file_location("html_bench", os.path.join(ROOT, "bench/html/bench.py"))
html_bench = importlib.util.module_from_spec(spec)
spec.loader.exec_module(html_bench)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-bench")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    subprocess.run(["sh", os.path.join(ROOT, "bench/build.sh"), build, "docbook_writer_bench"], check=True)
    exe = os.path.join(build, "bench", "docbook_writer_bench")
    text = html_bench.document(10_000_000)
    print(f"document: {len(text.encode()) / 1e6:.1f} MB of CommonMark, write only, best of {runs}")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "doc.md")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        base = html_bench.child_peak_mb([exe, path, "none", "1"])
        print(f"reading alone: peak {base:.0f} MB")
        speed = {}
        for writer in ("docbook", "html5"):
            out = subprocess.run([exe, path, writer, str(runs)], check=True, capture_output=True, text=True).stdout
            fig = dict(line.split(None, 1) for line in out.splitlines())
            speed[writer] = float(fig["write_mb_s"])
            peak = html_bench.child_peak_mb([exe, path, writer, "1"])
            print(f"{writer:8} {speed[writer]:8.1f} MB/s   peak {peak:.0f} MB (+{peak - base:.0f} MB over reading)   "
                  f"output {int(fig['output_bytes']) / 1e6:.1f} MB")
        print(f"ratio docbook / html5 {speed['docbook'] / speed['html5']:8.2f}")
    print("scaling: shape, size, seconds, result")
    subprocess.run([exe, "--scaling"], check=True)


if __name__ == "__main__":
    main()
