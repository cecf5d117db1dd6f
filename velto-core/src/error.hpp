// The one error type of the library.  Every fallible operation returns a
// Result: its value or an Error.  The variant and its message are the whole
// interface; the Python entry raises the message as a RuntimeError.
#pragma once

#include <cstdint>
#include <expected>
#include <ostream>
#include <string>
#include <string_view>

namespace velto_core {

namespace tmpl {
class TemplateError;
}

class Error {
 public:
  enum class Kind : std::uint8_t {
    Json,
    Io,
    Utf8,
    BinaryFormat,
    UnsupportedFormat,
    FormatNotEnabled,
    UnknownExtension,
    UnsupportedExtension,
    InvalidMetadata,
    Templating,
    Unrepresentable,
    OutputTooLarge,
    Container,
    Filter,
    Highlight,
    LimitExceeded,
    EvaluationLimit,
  };

  // One constructor per variant; the argument is the payload's text.
  static Error json(std::string detail) { return Error(Kind::Json, std::move(detail)); }
  static Error io(std::string detail) { return Error(Kind::Io, std::move(detail)); }
  static Error utf8(std::string detail) { return Error(Kind::Utf8, std::move(detail)); }
  static Error binary_format(std::string format) {
    return Error(Kind::BinaryFormat, std::move(format));
  }
  static Error unsupported_format(std::string format) {
    return Error(Kind::UnsupportedFormat, std::move(format));
  }
  static Error format_not_enabled(std::string format) {
    return Error(Kind::FormatNotEnabled, std::move(format));
  }
  static Error unknown_extension(std::string name) {
    return Error(Kind::UnknownExtension, std::move(name));
  }
  static Error unsupported_extension(std::string extension, std::string format) {
    return Error(Kind::UnsupportedExtension, std::move(extension), std::move(format));
  }
  static Error invalid_metadata(std::string detail) {
    return Error(Kind::InvalidMetadata, std::move(detail));
  }
  static Error templating(std::string detail) { return Error(Kind::Templating, std::move(detail)); }
  // A template parse or render fault, as a Templating error.
  static Error from(const tmpl::TemplateError& error);
  static Error unrepresentable(std::string detail) {
    return Error(Kind::Unrepresentable, std::move(detail));
  }
  static Error output_too_large() { return Error(Kind::OutputTooLarge, {}); }
  static Error container(std::string detail) { return Error(Kind::Container, std::move(detail)); }
  static Error filter(std::string detail) { return Error(Kind::Filter, std::move(detail)); }
  static Error highlight(std::string detail) { return Error(Kind::Highlight, std::move(detail)); }
  // A reader's bound on produced text (macro expansion and the like); the
  // payload names the limit.
  static Error limit_exceeded(std::string limit) {
    return Error(Kind::LimitExceeded, std::move(limit));
  }
  // Evaluated code ran past a reader's evaluation budget; the payload names
  // the bound ("steps" or "nesting").
  static Error evaluation_limit(std::string detail) {
    return Error(Kind::EvaluationLimit, std::move(detail));
  }

  Kind kind() const { return kind_; }
  // The payload text (for UnsupportedExtension, the extension name).
  const std::string& payload() const { return first_; }
  // The second payload text: the format name of UnsupportedExtension.
  const std::string& second_payload() const { return second_; }

  // Appends the message to `out`.
  void fmt(std::string& out) const;
  std::string message() const;

  bool operator==(const Error&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const Error& e) { return os << e.message(); }

 private:
  Error(Kind kind, std::string first, std::string second = {})
      : kind_(kind), first_(std::move(first)), second_(std::move(second)) {}

  Kind kind_;
  std::string first_;
  std::string second_;
};

template <class T>
using Result = std::expected<T, Error>;

// A failure as a Result value: `return fail(Error::io("..."));`.
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace velto_core
