"""Python's zipfile on the benchmark corpus: deflate every part at level 6
into an in-memory archive, then read every entry back."""
import io
import sys
import time
import zipfile

out_dir = sys.argv[1]
runs = int(sys.argv[2])
blob = open(out_dir + '/corpus.bin', 'rb').read()
parts, at = [], 0
for line in open(out_dir + '/corpus.txt'):
    name, size = line.split()
    parts.append((name, blob[at:at + int(size)]))
    at += int(size)

best_write = best_read = float('inf')
for _ in range(runs):
    t0 = time.perf_counter()
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for name, data in parts:
            z.writestr(name, data)
    archive = buf.getvalue()
    t1 = time.perf_counter()
    with zipfile.ZipFile(io.BytesIO(archive)) as z:
        back = [(i.filename, z.read(i)) for i in z.infolist()]
    t2 = time.perf_counter()
    assert back == parts
    best_write, best_read = min(best_write, t1 - t0), min(best_read, t2 - t1)

mb = len(blob) / 1e6
print('python zipfile  %5.1f MB -> %5.1f MB archive  write %6.1f MB/s  read %6.1f MB/s'
      % (mb, len(archive) / 1e6, mb / best_write, mb / best_read))
