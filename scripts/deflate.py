#!/usr/bin/env python3
"""Packs one file as raw DEFLATE (no zlib or gzip header).

usage: deflate.py OUTPUT INPUT
"""
import sys
import zlib


def main() -> None:
    output, source = sys.argv[1:]
    with open(source, "rb") as fh:
        data = fh.read()
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = packer.compress(data) + packer.flush()
    with open(output, "wb") as fh:
        fh.write(packed)


if __name__ == "__main__":
    main()
