// The extension module `_ffi_wrapper` and its one function, `convert`.
//
// Multi-phase initialisation: the definition is all the interpreter sees at
// import; the execution step registers `convert` and nothing of the library
// runs until the first call.  `convert` binds its arguments itself (with the
// interpreter's own messages for a Python function of the same signature),
// converts each one, builds the reader and writer options and runs the
// pipeline, holding the interpreter lock throughout.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <expected>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "_ffi_wrapper/src/messages.hpp"
#include "_ffi_wrapper/src/text.hpp"
#include "velto-core/src/bytes.hpp"
#include "velto-core/src/error.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-core/src/files.hpp"
#include "velto-core/src/options.hpp"
#include "velto-highlight/src/registry.hpp"
#include "velto-highlight/src/style.hpp"
#include "velto/src/convert.hpp"

namespace {

using velto_core::Bytes;
using velto_core::Extension;
using velto_core::ReaderOptions;
using velto_core::WriterOptions;

// ---------------------------------------------------------------------------
// Parameters

enum Param : std::size_t {
  kFromFormat, kToFormat, kInputText, kWrap, kColumns, kNumberSections, kToc, kTocDepth,
  kMathMethod, kMathUrl, kStandalone, kTemplate, kTemplateDir, kVariables, kMetadata,
  kHighlightStyle, kNoHighlight, kIdiomaticHighlight, kGreedyParagraphs, kExtensions,
  kEpubCoverImage, kEpubMetadataXml, kEpubSubdirectory, kEpubSplitLevel, kEpubStylesheets,
  kDocxReferenceDoc, kParamCount,
};

constexpr std::array<const char*, kParamCount> kParamNames = {
    "from_format", "to_format", "input_text", "wrap", "columns", "number_sections", "toc",
    "toc_depth", "math_method", "math_url", "standalone", "template", "template_dir",
    "variables", "metadata", "highlight_style", "no_highlight", "idiomatic_highlight",
    "greedy_paragraphs", "extensions", "epub_cover_image", "epub_metadata_xml",
    "epub_subdirectory", "epub_split_level", "epub_stylesheets", "docx_reference_doc",
};

constexpr Py_ssize_t kRequired = 3;

// The arguments of one call after binding: borrowed references, nullptr for
// a parameter not given.
using Bound = std::array<PyObject*, kParamCount>;

// ---------------------------------------------------------------------------
// Argument binding, in the interpreter's order: keywords first (unknown, then
// repeated), then the count of positional arguments, then missing ones.

bool bind_arguments(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Bound& bound) {
  bound.fill(nullptr);
  Py_ssize_t npos = std::min(nargs, static_cast<Py_ssize_t>(kParamCount));
  for (Py_ssize_t i = 0; i < npos; ++i) bound[i] = args[i];

  Py_ssize_t nkw = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    if (!PyUnicode_Check(key)) {
      PyErr_SetString(PyExc_TypeError, "convert() keywords must be strings");
      return false;
    }
    std::size_t slot = kParamCount;
    for (std::size_t p = 0; p < kParamCount; ++p) {
      if (PyUnicode_CompareWithASCIIString(key, kParamNames[p]) == 0) {
        slot = p;
        break;
      }
    }
    if (slot == kParamCount) {
      PyErr_Format(PyExc_TypeError, "convert() got an unexpected keyword argument '%S'", key);
      return false;
    }
    if (bound[slot] != nullptr) {
      PyErr_Format(PyExc_TypeError, "convert() got multiple values for argument '%S'", key);
      return false;
    }
    bound[slot] = args[nargs + k];
  }

  if (nargs > static_cast<Py_ssize_t>(kParamCount)) {
    PyErr_Format(PyExc_TypeError,
                 "convert() takes from %zd to %zd positional arguments but %zd %s given",
                 kRequired, static_cast<Py_ssize_t>(kParamCount), nargs,
                 nargs == 1 ? "was" : "were");
    return false;
  }

  std::vector<std::string> missing;
  for (Py_ssize_t p = 0; p < kRequired; ++p) {
    if (bound[p] == nullptr) missing.push_back(std::string("'") + kParamNames[p] + "'");
  }
  if (!missing.empty()) {
    // "'a'", "'a' and 'b'", "'a', 'b', and 'c'", as the interpreter lists them.
    std::string names;
    for (std::size_t i = 0; i < missing.size(); ++i) {
      if (i > 0) names += missing.size() == 2 ? " and " : (i + 1 == missing.size() ? ", and " : ", ");
      names += missing[i];
    }
    PyErr_Format(PyExc_TypeError, "convert() missing %zd required positional argument%s: %s",
                 static_cast<Py_ssize_t>(missing.size()), missing.size() == 1 ? "" : "s",
                 names.c_str());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Argument conversion.  Each converter returns false with a Python exception
// set; `convert_arguments` then attaches the parameter's note.

void type_error(PyObject* obj, const char* expected) {
  PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of '%s'", Py_TYPE(obj)->tp_name,
               expected);
}

bool to_string(PyObject* obj, std::string& out) {
  if (!PyUnicode_Check(obj)) {
    type_error(obj, "str");
    return false;
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
  if (data == nullptr) return false;
  out.assign(data, static_cast<std::size_t>(size));
  return true;
}

bool to_optional_string(PyObject* obj, std::optional<std::string>& out) {
  if (obj == nullptr || obj == Py_None) return true;
  return to_string(obj, out.emplace());
}

// A Python bool, or numpy's boolean scalar, which answers its truth value.
bool to_bool(PyObject* obj, bool& out) {
  if (obj == nullptr) return true;
  if (PyBool_Check(obj)) {
    out = obj == Py_True;
    return true;
  }
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(obj));
  PyObject* module = PyObject_GetAttrString(type, "__module__");
  PyObject* name = module != nullptr ? PyObject_GetAttrString(type, "__name__") : nullptr;
  bool numpy_bool = name != nullptr && PyUnicode_Check(module) && PyUnicode_Check(name) &&
                    PyUnicode_CompareWithASCIIString(module, "numpy") == 0 &&
                    (PyUnicode_CompareWithASCIIString(name, "bool_") == 0 ||
                     PyUnicode_CompareWithASCIIString(name, "bool") == 0);
  Py_XDECREF(module);
  Py_XDECREF(name);
  PyErr_Clear();
  if (!numpy_bool) {
    type_error(obj, "bool");
    return false;
  }
  int truth = PyObject_IsTrue(obj);
  if (truth < 0) return false;
  out = truth == 1;
  return true;
}

// Through the integer protocol: floats and other non-integers fail there
// (TypeError); a negative value is a ValueError, as the interpreter reports
// negative sizes, and an oversized one fails the unsigned conversion.
bool to_optional_size(PyObject* obj, std::optional<std::size_t>& out) {
  if (obj == nullptr || obj == Py_None) return true;
  PyObject* index = PyNumber_Index(obj);
  if (index == nullptr) return false;
  PyObject* zero = PyLong_FromLong(0);
  const int negative = zero != nullptr ? PyObject_RichCompareBool(index, zero, Py_LT) : -1;
  Py_XDECREF(zero);
  if (negative != 0) {
    Py_DECREF(index);
    if (negative > 0) PyErr_SetString(PyExc_ValueError, "value must not be negative");
    return false;
  }
  std::size_t value = PyLong_AsSize_t(index);
  Py_DECREF(index);
  if (value == static_cast<std::size_t>(-1) && PyErr_Occurred()) return false;
  out = value;
  return true;
}

// A sequence other than a bare str; `each` converts one item.
template <typename Each>
bool for_each_item(PyObject* obj, Each each) {
  if (PyUnicode_Check(obj) || !PySequence_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'Sequence'",
                 Py_TYPE(obj)->tp_name);
    return false;
  }
  Py_ssize_t size = PySequence_Size(obj);
  if (size < 0) return false;
  for (Py_ssize_t i = 0; i < size; ++i) {
    PyObject* item = PySequence_GetItem(obj, i);
    if (item == nullptr) return false;
    bool ok = each(item);
    Py_DECREF(item);
    if (!ok) return false;
  }
  return true;
}

bool to_string_list(PyObject* obj, std::vector<std::string>& out) {
  if (obj == nullptr || obj == Py_None) return true;
  return for_each_item(obj, [&](PyObject* item) { return to_string(item, out.emplace_back()); });
}

bool to_pair_list(PyObject* obj, std::vector<std::pair<std::string, std::string>>& out) {
  if (obj == nullptr || obj == Py_None) return true;
  return for_each_item(obj, [&](PyObject* item) {
    if (!PyTuple_Check(item)) {
      type_error(item, "tuple");
      return false;
    }
    if (PyTuple_GET_SIZE(item) != 2) {
      PyErr_Format(PyExc_TypeError, "expected tuple of length 2, but got tuple of length %zd",
                   PyTuple_GET_SIZE(item));
      return false;
    }
    auto& pair = out.emplace_back();
    return to_string(PyTuple_GET_ITEM(item, 0), pair.first) &&
           to_string(PyTuple_GET_ITEM(item, 1), pair.second);
  });
}

// What `bytes()` accepts of a non-str: bytes and bytearray (or a subclass)
// as they stand, any other object with a buffer (a memoryview, an array of
// numbers) as its bytes, or a sequence of integers 0..255, each item through
// the integer protocol (so numpy integers too).  A non-integer item is a
// TypeError, an integer out of range a ValueError, as with `bytes()`.
bool to_bytes(PyObject* obj, Bytes& out) {
  if (PyBytes_Check(obj)) {
    auto* data = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(obj));
    out.assign(data, data + PyBytes_GET_SIZE(obj));
    return true;
  }
  if (PyByteArray_Check(obj)) {
    auto* data = reinterpret_cast<const std::uint8_t*>(PyByteArray_AS_STRING(obj));
    out.assign(data, data + PyByteArray_GET_SIZE(obj));
    return true;
  }
  if (!PyUnicode_Check(obj) && PyObject_CheckBuffer(obj)) {
    Py_buffer view;
    if (PyObject_GetBuffer(obj, &view, PyBUF_FULL_RO) != 0) return false;
    out.resize(static_cast<std::size_t>(view.len));
    const int copied = PyBuffer_ToContiguous(out.data(), &view, view.len, 'C');
    PyBuffer_Release(&view);
    return copied == 0;
  }
  return for_each_item(obj, [&](PyObject* item) {
    PyObject* index = PyNumber_Index(item);
    if (index == nullptr) return false;
    int overflow = 0;
    long value = PyLong_AsLongAndOverflow(index, &overflow);
    Py_DECREF(index);
    if (value == -1 && PyErr_Occurred()) return false;
    if (overflow != 0 || value < 0 || value > 255) {
      PyErr_SetString(PyExc_ValueError, "bytes must be in range(0, 256)");
      return false;
    }
    out.push_back(static_cast<std::uint8_t>(value));
    return true;
  });
}

bool to_optional_bytes(PyObject* obj, std::optional<Bytes>& out) {
  if (obj == nullptr || obj == Py_None) return true;
  return to_bytes(obj, out.emplace());
}

// Adds "while processing '{name}'" to the pending exception's notes.
void add_note(const char* name) {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr) {
    PyObject* note = PyUnicode_FromFormat("while processing '%s'", name);
    PyObject* result = note != nullptr ? PyObject_CallMethod(value, "add_note", "O", note) : nullptr;
    Py_XDECREF(note);
    Py_XDECREF(result);
    // A note that cannot be attached must not replace the argument's error.
    PyErr_Clear();
  }
  if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
  PyErr_Restore(type, value, traceback);
}

// The converted arguments, in parameter order; the input stays as given.
struct Arguments {
  std::string from_format;
  std::string to_format;
  PyObject* input_text = nullptr;
  std::optional<std::string> wrap;
  std::optional<std::size_t> columns;
  bool number_sections = false;
  bool toc = false;
  std::optional<std::size_t> toc_depth;
  std::optional<std::string> math_method;
  std::optional<std::string> math_url;
  bool standalone = false;
  std::optional<std::string> template_text;
  std::optional<std::string> template_dir;
  std::vector<std::pair<std::string, std::string>> variables;
  std::vector<std::pair<std::string, std::string>> metadata;
  std::optional<std::string> highlight_style;
  bool no_highlight = false;
  bool idiomatic_highlight = false;
  bool greedy_paragraphs = false;
  std::vector<std::string> extensions;
  std::optional<Bytes> epub_cover_image;
  std::optional<std::string> epub_metadata_xml;
  std::optional<std::string> epub_subdirectory;
  std::optional<std::size_t> epub_split_level;
  std::vector<std::string> epub_stylesheets;
  std::optional<Bytes> docx_reference_doc;
};

bool convert_one(const Bound& bound, std::size_t p, Arguments& a) {
  PyObject* obj = bound[p];
  switch (static_cast<Param>(p)) {
    case kFromFormat: return to_string(obj, a.from_format);
    case kToFormat: return to_string(obj, a.to_format);
    case kInputText: a.input_text = obj; return true;
    case kWrap: return to_optional_string(obj, a.wrap);
    case kColumns: return to_optional_size(obj, a.columns);
    case kNumberSections: return to_bool(obj, a.number_sections);
    case kToc: return to_bool(obj, a.toc);
    case kTocDepth: return to_optional_size(obj, a.toc_depth);
    case kMathMethod: return to_optional_string(obj, a.math_method);
    case kMathUrl: return to_optional_string(obj, a.math_url);
    case kStandalone: return to_bool(obj, a.standalone);
    case kTemplate: return to_optional_string(obj, a.template_text);
    case kTemplateDir: return to_optional_string(obj, a.template_dir);
    case kVariables: return to_pair_list(obj, a.variables);
    case kMetadata: return to_pair_list(obj, a.metadata);
    case kHighlightStyle: return to_optional_string(obj, a.highlight_style);
    case kNoHighlight: return to_bool(obj, a.no_highlight);
    case kIdiomaticHighlight: return to_bool(obj, a.idiomatic_highlight);
    case kGreedyParagraphs: return to_bool(obj, a.greedy_paragraphs);
    case kExtensions: return to_string_list(obj, a.extensions);
    case kEpubCoverImage: return to_optional_bytes(obj, a.epub_cover_image);
    case kEpubMetadataXml: return to_optional_string(obj, a.epub_metadata_xml);
    case kEpubSubdirectory: return to_optional_string(obj, a.epub_subdirectory);
    case kEpubSplitLevel: return to_optional_size(obj, a.epub_split_level);
    case kEpubStylesheets: return to_string_list(obj, a.epub_stylesheets);
    case kDocxReferenceDoc: return to_optional_bytes(obj, a.docx_reference_doc);
    case kParamCount: break;
  }
  return true;
}

bool convert_arguments(const Bound& bound, Arguments& a) {
  for (std::size_t p = 0; p < kParamCount; ++p) {
    if (!convert_one(bound, p, a)) {
      add_note(kParamNames[p]);
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Highlighting themes

// A theme, or the theme error's display text ("invalid theme: ...").
using ThemeOrMessage = std::variant<velto_core::Theme, std::string>;

ThemeOrMessage theme_or_message(std::expected<velto_core::Theme, velto_highlight::style::Error> r) {
  if (!r) return r.error().display();
  return std::move(*r);
}

// ---------------------------------------------------------------------------
// Options

// Sized, so that a NUL in a caller's text does not cut the message short.
void runtime_error(std::string_view message) {
  PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                        "replace");
  if (text == nullptr) return;
  PyErr_SetObject(PyExc_RuntimeError, text);
  Py_DECREF(text);
}

void apply_extensions(const std::vector<std::string>& items, ReaderOptions& reader,
                      WriterOptions& writer) {
  for (const std::string& item : items) {
    std::string_view name = item;
    bool on = true;
    if (!name.empty() && (name.front() == '+' || name.front() == '-')) {
      on = name.front() == '+';
      name.remove_prefix(1);
    }
    std::optional<Extension> ext = Extension::from_name(name);
    if (!ext) continue;
    if (on) {
      reader.extensions.set(*ext);
      writer.extensions.set(*ext);
    } else {
      reader.extensions.clear(*ext);
      writer.extensions.clear(*ext);
    }
  }
}

bool apply_highlight(const Arguments& a, WriterOptions& writer) {
  if (a.no_highlight) return true;
  if (a.idiomatic_highlight) {
    writer.highlight.idiomatic = true;
    return true;
  }
  if (!a.highlight_style) return true;
  const std::string& style = *a.highlight_style;
  std::optional<ThemeOrMessage> theme;
  // The lookup lower-cases the name; a file path is taken as given.
  if (auto builtin = velto_highlight::registry::builtin_style(style)) {
    theme = theme_or_message(std::move(*builtin));
  } else {
    // A theme file is a regular file of at most 64 MiB: a device or a FIFO
    // is refused without a read that could block or grow.
    auto content = velto_core::files::read_regular(style, velto_core::files::kMaxOptionFileBytes);
    if (!content) {
      switch (content.error()) {
        case velto_core::files::Refusal::Unreadable: runtime_error("Unknown highlight style: " + style); break;
        case velto_core::files::Refusal::NotRegular:
          runtime_error("Highlight style file is not a regular file: " + style);
          break;
        case velto_core::files::Refusal::TooLarge:
          runtime_error("Highlight style file is larger than 64 MiB: " + style);
          break;
      }
      return false;
    }
    theme = theme_or_message(velto_core::Theme::from_json(*content));
  }
  if (auto* message = std::get_if<std::string>(&*theme)) {
    runtime_error(*message);
    return false;
  }
  writer.highlight.theme = std::move(std::get<velto_core::Theme>(*theme));
  writer.highlight.highlighter = std::make_shared<velto_core::Highlighter>();
  return true;
}

// Steps 1 to 11: the two options values, or false with a RuntimeError set.
bool build_options(Arguments& a, ReaderOptions& reader, WriterOptions& writer) {
  reader.tab_stop = 4;
  reader.greedy_paragraphs = a.greedy_paragraphs;
  apply_extensions(a.extensions, reader, writer);

  if (a.wrap) {
    if (*a.wrap == "auto") writer.wrap = velto_core::WrapMode::Auto;
    else if (*a.wrap == "none") writer.wrap = velto_core::WrapMode::None;
    else if (*a.wrap == "preserve") writer.wrap = velto_core::WrapMode::Preserve;
    else {
      runtime_error("Invalid wrap mode: " + *a.wrap);
      return false;
    }
  }

  writer.columns = a.columns;
  writer.number_sections = a.number_sections;
  writer.toc = a.toc;
  writer.toc_depth = a.toc_depth;

  if (a.math_method) {
    std::string url = a.math_url.value_or("");
    if (*a.math_method == "plain") writer.math = velto_core::MathMethod::plain();
    else if (*a.math_method == "mathjax") writer.math = velto_core::MathMethod::mathjax(url);
    else if (*a.math_method == "katex") writer.math = velto_core::MathMethod::katex(url);
    else {
      runtime_error("Invalid math method: " + *a.math_method);
      return false;
    }
  }

  if (!apply_highlight(a, writer)) return false;

  writer.standalone = a.standalone;
  if (a.template_text) {
    writer.template_text = std::make_shared<const std::string>(std::move(*a.template_text));
    writer.standalone = true;
  }
  writer.template_dir = std::move(a.template_dir);
  writer.variables = std::move(a.variables);
  for (auto& [key, value] : a.metadata) {
    writer.metadata.insert_or_assign(std::move(key),
                                     velto_ast::ast::MetaValue(velto_ast::ast::MetaString{std::move(value)}));
  }

  auto epub = std::make_shared<velto_core::EpubOptions>();
  epub->split_level = a.epub_split_level;
  if (a.epub_cover_image) epub->cover_image.emplace("cover.jpg", std::move(*a.epub_cover_image));
  epub->stylesheets = std::move(a.epub_stylesheets);
  epub->metadata_xml = std::move(a.epub_metadata_xml);
  epub->subdirectory = std::move(a.epub_subdirectory);
  writer.epub = std::move(epub);

  writer.docx.reference_doc = std::move(a.docx_reference_doc);
  return true;
}

// Step 12: the input's bytes.  `storage` or `text` holds them unless the
// object's own buffer can be used as it is: a bytes object cannot change and
// outlives the call; of a str, ASCII is its own UTF-8, other text is encoded
// into `text` (a lone surrogate is left to the interpreter, which refuses it).
bool input_bytes(PyObject* obj, Bytes& storage, std::string& text, velto_core::ByteView& view) {
  if (PyBytes_Check(obj)) {
    view = velto_core::ByteView(reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(obj)),
                                static_cast<std::size_t>(PyBytes_GET_SIZE(obj)));
    return true;
  }
  if (PyUnicode_Check(obj)) {
    if (ffi_text::encode_utf8(obj, text)) {
      view = velto_core::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
      return true;
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
    if (data != nullptr) {
      view = velto_core::ByteView(reinterpret_cast<const std::uint8_t*>(data),
                                  static_cast<std::size_t>(size));
      return true;
    }
  } else if (to_bytes(obj, storage)) {
    view = storage;
    return true;
  }
  PyErr_Clear();
  PyErr_SetString(PyExc_TypeError, "input must be str or bytes");
  return false;
}

// The output's text is spent on the str (see `ffi_text::decode_utf8`).
PyObject* output_object(velto_core::Output& output) {
  if (auto* text = std::get_if<std::string>(&output)) {
    return ffi_text::decode_utf8(*text);
  }
  const Bytes& bytes = std::get<Bytes>(output);
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<Py_ssize_t>(bytes.size()));
}

PyObject* convert_call(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  Bound bound;
  if (!bind_arguments(args, nargs, kwnames, bound)) return nullptr;
  Arguments a;
  if (!convert_arguments(bound, a)) return nullptr;
  ReaderOptions reader;
  WriterOptions writer;
  if (!build_options(a, reader, writer)) return nullptr;
  Bytes storage;
  std::string text;
  velto_core::ByteView input;
  if (!input_bytes(a.input_text, storage, text, input)) return nullptr;
  // A str's UTF-8 form, taken as above, is well-formed.
  reader.input_is_utf8 = PyUnicode_Check(a.input_text) != 0;
  auto result = velto::convert(a.from_format, a.to_format, input, reader, writer);
  if (!result) {
    const ffi_messages::Call call{
        a.from_format, a.to_format,
        std::string_view(reinterpret_cast<const char*>(input.data()), input.size()),
        PyUnicode_Check(a.input_text) != 0};
    runtime_error(ffi_messages::explain(result.error(), call));
    return nullptr;
  }
  return output_object(*result);
}

// No C++ exception may cross into the interpreter: exhausted memory becomes
// MemoryError and anything else a RuntimeError.
PyObject* convert(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  try {
    return convert_call(args, nargs, kwnames);
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_Format(PyExc_RuntimeError, "internal error: %s", e.what());
    return nullptr;
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "internal error");
    return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Module

constexpr const char kConvertDoc[] =
    "convert(from_format, to_format, input_text, wrap=None, columns=None, number_sections=False, "
    "toc=False, toc_depth=None, math_method=None, math_url=None, standalone=False, template=None, "
    "template_dir=None, variables=None, metadata=None, highlight_style=None, no_highlight=False, "
    "idiomatic_highlight=False, greedy_paragraphs=False, extensions=None, epub_cover_image=None, "
    "epub_metadata_xml=None, epub_subdirectory=None, epub_split_level=None, epub_stylesheets=None, "
    "docx_reference_doc=None)\n--\n\n"
    "Converts a document from one format to another.\n"
    "\n"
    "from_format and to_format name the formats, either with extensions switched on or off\n"
    "after + or - (\"markdown+smart-footnotes\"). input_text is the document: a str, or its\n"
    "bytes (bytes, bytearray, a buffer, or a sequence of ints 0..255); the docx, epub and odt\n"
    "readers take the file's bytes, as open(path, \"rb\").read() gives them. The result is\n"
    "a str, or bytes for docx, epub, epub2, epub3 and odt.\n"
    "\n"
    "Input formats: commonmark, commonmark_x, csv, docbook, docx, dokuwiki, epub, gfm, html,\n"
    "ipynb, jira, json, latex, man, markdown, markdown_github, markdown_mmd,\n"
    "markdown_phpextra, markdown_strict, mediawiki, native, odt, opml, org, rst, rtf, tsv,\n"
    "typst.\n"
    "Output formats: asciidoc, beamer, commonmark, commonmark_x, docbook, docbook5, docx,\n"
    "dokuwiki, epub, epub2, epub3, gfm, html, html4, html5, ipynb, jira, json, latex, man,\n"
    "markdown, markdown_github, markdown_mmd, markdown_phpextra, markdown_strict,\n"
    "mediawiki, native, odt, opml, org, plain, revealjs, rst, rtf, typst.\n"
    "\n"
    "Options (one left out, or None where it is no bool, takes its default):\n"
    "  wrap: \"auto\" (the default), \"none\" or \"preserve\".\n"
    "  columns: the line length text is wrapped to, an int >= 0.\n"
    "  number_sections, toc: bool; toc_depth: the deepest heading level listed, an int >= 0.\n"
    "  math_method: \"plain\" (the default), \"mathjax\" or \"katex\"; math_url: the script\n"
    "    the HTML page loads for mathjax or katex.\n"
    "  standalone: bool, a whole document (header, metadata) instead of a fragment.\n"
    "  template: the template's text (turns standalone on); template_dir: the directory\n"
    "    its partials are read from.\n"
    "  variables, metadata: sequences of (name, value) pairs of str, for the template and\n"
    "    the document's metadata.\n"
    "  highlight_style: pygments, tango, espresso, zenburn, kate, monochrome, breezedark,\n"
    "    haddock, or the path of a JSON theme file; no_highlight, idiomatic_highlight: bool.\n"
    "  greedy_paragraphs: bool, for the Markdown readers.\n"
    "  extensions: a sequence of extension names, each switched on, or off after -.\n"
    "  epub_cover_image: the cover image's bytes; epub_metadata_xml: Dublin Core elements;\n"
    "    epub_subdirectory: the folder of the book's contents; epub_split_level: the heading\n"
    "    level that starts a new file, an int >= 0; epub_stylesheets: a sequence of CSS texts.\n"
    "  docx_reference_doc: the bytes of a .docx whose styles the output takes.\n"
    "\n"
    "Raises TypeError for a missing or unexpected argument or one of the wrong type (its\n"
    "note names the parameter), ValueError for a negative int or a byte out of range, and\n"
    "RuntimeError for an option value not accepted or a conversion that fails; its message\n"
    "says why, and what is accepted where a format or extension name is unknown.\n";

constexpr const char kModuleDoc[] =
    "Document conversion: convert(from_format, to_format, input_text, ...) turns a document\n"
    "in one of 28 input formats into one of 35 output formats. help(convert) lists the\n"
    "formats and the options.\n";

PyMethodDef convert_def[] = {
    {"convert", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(convert)),
     METH_FASTCALL | METH_KEYWORDS, kConvertDoc},
    {nullptr, nullptr, 0, nullptr},
};

int exec_module(PyObject* module) {
  if (PyModule_AddFunctions(module, convert_def) != 0) return -1;
  return PyModule_AddStringConstant(module, "__version__", VELTO_VERSION);
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_ffi_wrapper",
    kModuleDoc,
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__ffi_wrapper() { return PyModuleDef_Init(&module_def); }
