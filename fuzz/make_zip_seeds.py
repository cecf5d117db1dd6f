"""Writes the ZIP seeds of fuzz/corpus/zip/: small archives that reach the
reader's stored, deflated, data-descriptor and duplicate-name paths."""
import io
import pathlib
import zipfile

out = pathlib.Path(__file__).parent / "corpus" / "zip"
out.mkdir(parents=True, exist_ok=True)


def archive(name, entries, method=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for entry, data in entries:
            info = zipfile.ZipInfo(entry, (1980, 1, 1, 0, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
    (out / name).write_bytes(buf.getvalue())
    return buf.getvalue()


archive("stored.zip", [("mimetype", b"application/epub+zip"), ("a/b.txt", b"")], zipfile.ZIP_STORED)
archive("deflated.zip", [("word/document.xml", b"<w:document>" + b"<w:p/>" * 40 + b"</w:document>"),
                         ("\u00e9.txt", "utf-8 name".encode())])
archive("duplicate.zip", [("x", b"first"), ("x", b"second")], zipfile.ZIP_STORED)

# A data descriptor: the local header's sizes are zero, the central
# directory's are right.
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
    with z.open(zipfile.ZipInfo("stream.txt", (1980, 1, 1, 0, 0, 0)), "w") as f:
        f.write(b"streamed " * 20)
(out / "descriptor.zip").write_bytes(buf.getvalue())
(out / "empty.zip").write_bytes(b"PK\x05\x06" + b"\x00" * 18)

# A bomb: one entry inflating to 2 MiB, far more than 100 times its size.
archive("bomb.zip", [("word/document.xml", b"<w:p/>" * ((2 << 20) // 6))])
