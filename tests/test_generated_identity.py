"""Generated documents through the formats that hold the whole model: the
JSON interchange form and the native form read back exactly."""
import json

from hypothesis import given

import docgen
from _ffi_wrapper import convert

EVERYTHING = docgen.Profile(whitespace_words=True)


@docgen.examples(60)
@given(docgen.documents(EVERYTHING))
def test_generated_json_identity(doc):
    assert json.loads(convert("json", "json", doc)) == json.loads(doc)


@docgen.examples(60)
@given(docgen.documents(EVERYTHING))
def test_generated_native_identity(doc):
    native = convert("json", "native", doc)
    assert json.loads(convert("native", "json", native)) == json.loads(doc), native
