import json

import pytest

from _ffi_wrapper import convert

DOC = {
    "rizozi-api-version": [1, 23, 1, 2],
    "meta": {"title": {"t": "MetaInlines", "c": [{"t": "Str", "c": "Hi"}]}},
    "blocks": [
        {"t": "Para", "c": [{"t": "Str", "c": "caf\u00e9"}, {"t": "Space"},
                            {"t": "Emph", "c": [{"t": "Str", "c": "\"q\"\t1"}]}]},
        {"t": "HorizontalRule"},
    ],
}


def test_writes_the_block_list_and_reads_it_back():
    text = convert("json", "native", json.dumps(DOC))
    assert text == ('[ Para [ Str "caf\\233" , Space , Emph [ Str "\\"q\\"\\t1" ] ]\n'
                    ', HorizontalRule\n]')
    back = json.loads(convert("native", "json", text))
    assert back["blocks"] == DOC["blocks"]
    assert back["meta"] == {}


def test_standalone_is_the_whole_value_whatever_the_template():
    expected = ('Rizozi\n  Meta\n    { unMeta =\n'
                '        fromList [ ( "title" , MetaInlines [ Str "Hi" ] ) ]\n    }\n'
                '  [ Para [ Str "caf\\233" , Space , Emph [ Str "\\"q\\"\\t1" ] ]\n'
                '  , HorizontalRule\n  ]\n')
    assert convert("json", "native", json.dumps(DOC), standalone=True) == expected
    assert convert("json", "native", json.dumps(DOC), template="$body$!") == expected
    back = json.loads(convert("native", "json", expected))
    assert back == DOC


@pytest.mark.parametrize("text, message", [
    ("", "input is not a recognized native document"),
    ("[ Para [] , ]", "expected a constructor, found RBracket"),
    ("Str \"\\x110000\"", "invalid character code 1114112"),
    ("Para [] ]", "unexpected trailing input"),
])
def test_malformed_input_fails_with_an_io_error(text, message):
    with pytest.raises(RuntimeError) as e:
        convert("native", "json", text)
    assert str(e.value) == "I/O error: " + message
