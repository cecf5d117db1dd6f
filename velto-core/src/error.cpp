/*
 * Builds the readable text of an error from its kind and up to two stored payload strings. A fixed
 * phrase chosen by kind is joined to the payload as given, with no escaping or trimming; message()
 * and, through it, the stream operator both end up in fmt().
 */
#include "velto-core/src/error.hpp"

namespace velto_core {

// Appends without clearing `out`, so a caller can put its own prefix first. The switch has no
// default: a new Kind without a case here would add nothing, leaving message() empty.
void Error::fmt(std::string& out) const {
  switch (kind_) {
    case Kind::Json:
      out += "JSON error: ";
      out += first_;
      return;
    case Kind::Io:
      out += "I/O error: ";
      out += first_;
      return;
    case Kind::Utf8:
      out += "input is not valid UTF-8: ";
      out += first_;
      return;
    case Kind::BinaryFormat:
      out += "format '";
      out += first_;
      out += "' converts binary data; use the byte-capable API (convert)";
      return;
    case Kind::UnsupportedFormat:
      out += "unsupported format: ";
      out += first_;
      return;
    case Kind::FormatNotEnabled:
      out += "format '";
      out += first_;
      out += "' is recognized but not enabled in this build";
      return;
    case Kind::UnknownExtension:
      out += "unknown extension: ";
      out += first_;
      return;
    case Kind::UnsupportedExtension:
      // The one case that reads `second_`, and it does so twice: extension "foo" with format "bar"
      // gives "The extension 'foo' is not supported for bar.", then a second line with
      // "--list-extensions=bar".
      out += "The extension '";
      out += first_;
      out += "' is not supported for ";
      out += second_;
      out += ".\nUse --list-extensions=";
      out += second_;
      out += " to list supported extensions.";
      return;
    case Kind::InvalidMetadata:
      out += "invalid document metadata: ";
      out += first_;
      return;
    case Kind::Templating:
      out += "template error: ";
      out += first_;
      return;
    case Kind::Unrepresentable:
      out += "cannot represent this content in the target format: ";
      out += first_;
      return;
    case Kind::OutputTooLarge:
      // No payload is added, as output_too_large() stores an empty one.
      out += "rendering this document would produce output far larger than the document itself";
      return;
    case Kind::Container:
      // Prefixes stack: read() failing on a short field gives "container error: corrupt zip
      // archive: truncated field".
      out += "container error: ";
      out += first_;
      return;
    case Kind::Filter:
      out += "filter error: ";
      out += first_;
      return;
    case Kind::Highlight:
      out += "syntax highlighting error: ";
      out += first_;
      return;
    case Kind::LimitExceeded:
      out += "reading this document would produce text far larger than the document itself: ";
      out += first_;
      return;
    case Kind::EvaluationLimit:
      out += "evaluation limit exceeded: ";
      out += first_;
      return;
  }
}

std::string Error::message() const {
  std::string out;
  fmt(out);
  return out;
}

}  // namespace velto_core
