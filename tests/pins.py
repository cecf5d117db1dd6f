"""The versions of the test consumers the Makefile pins, read from its
TEST_PIP_PACKAGES so that each is written once."""
import pathlib
import re

MAKEFILE = pathlib.Path(__file__).resolve().parent.parent / "Makefile"


def pinned(package):
    """The version `package==X` in TEST_PIP_PACKAGES; KeyError when it is not pinned."""
    text = MAKEFILE.read_text(encoding="utf-8")
    block = re.search(r"^TEST_PIP_PACKAGES = \\\n(.*?)^\t# end$", text, re.S | re.M)
    for line in block.group(1).splitlines():
        name, _, version = line.strip().rstrip("\\").strip().partition("==")
        if name.lower() == package.lower() and version:
            return version
    raise KeyError(f"{package} is not pinned in TEST_PIP_PACKAGES")
