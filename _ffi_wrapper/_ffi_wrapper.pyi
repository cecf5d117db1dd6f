# Type stub of the extension module: the one conversion function.
from collections.abc import Sequence
from typing import SupportsIndex

_Bytes = bytes | bytearray | Sequence[int]

__version__: str

def convert(
    from_format: str,
    to_format: str,
    input_text: str | _Bytes,
    wrap: str | None = None,
    columns: SupportsIndex | None = None,
    number_sections: bool = False,
    toc: bool = False,
    toc_depth: SupportsIndex | None = None,
    math_method: str | None = None,
    math_url: str | None = None,
    standalone: bool = False,
    template: str | None = None,
    template_dir: str | None = None,
    variables: Sequence[tuple[str, str]] | None = None,
    metadata: Sequence[tuple[str, str]] | None = None,
    highlight_style: str | None = None,
    no_highlight: bool = False,
    idiomatic_highlight: bool = False,
    greedy_paragraphs: bool = False,
    extensions: Sequence[str] | None = None,
    epub_cover_image: _Bytes | None = None,
    epub_metadata_xml: str | None = None,
    epub_subdirectory: str | None = None,
    epub_split_level: SupportsIndex | None = None,
    epub_stylesheets: Sequence[str] | None = None,
    docx_reference_doc: _Bytes | None = None,
) -> str | bytes: ...
