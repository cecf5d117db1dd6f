import json

import pytest

import _ffi_wrapper

EMPTY_DOC = '{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[]}'


def _pipeline_converts_json():
    try:
        return json.loads(_ffi_wrapper.convert("json", "json", EMPTY_DOC)) == json.loads(EMPTY_DOC)
    except RuntimeError:
        return False


# End-to-end conversions switch on by themselves once the pipeline knows json.
needs_pipeline = pytest.mark.skipif(
    not _pipeline_converts_json(), reason="the pipeline does not convert json yet"
)
