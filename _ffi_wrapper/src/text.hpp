// Text across the interpreter boundary: a str's UTF-8 bytes and a str made
// of UTF-8 output, without the interpreter's general codecs, which spend
// several instructions a character on text that is mostly ASCII with a few
// other characters (a page in most languages).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <string_view>

namespace ffi_text {

// The UTF-8 form of a str that is not all ASCII, written to `out`.  False
// when the str holds a lone surrogate (which has no UTF-8 form) or is not
// ready; `out` is then unspecified and no error is set.
bool encode_utf8(PyObject* str, std::string& out);

// A new str of the UTF-8 `text`, or nullptr with the interpreter's error
// set.  Text that is not well-formed UTF-8 goes to the interpreter's own
// decoder, so its error is the one it has always been.  A long text in a
// mapping of its own gives its pages back to the system as they are copied
// (text.cpp says when): once the call returns, the text is only to be
// destroyed, since it may no longer hold what it held.
PyObject* decode_utf8(std::string& text);

}  // namespace ffi_text
