/*
 * Pins the exact text of each kind of error that the Error factories build here, and checks that a
 * Result carries either a value or an error. The wording is part of what callers see, so a changed
 * message has to be changed here too.
 */
#include "velto-core/src/error.hpp"

#include <gtest/gtest.h>

namespace velto_core {
namespace {

TEST(Error, EveryVariantDisplaysItsMessage) {
  struct Case {
    Error error;
    const char* message;
  };
  // The empty format name shows that a missing payload leaves the prefix as it is, trailing space
  // included. The extension message uses its second argument twice, once in the sentence and once
  // in the suggested option.
  const Case cases[] = {
      {Error::json("expected value at byte 0"), "JSON error: expected value at byte 0"},
      {Error::io("no such file"), "I/O error: no such file"},
      {Error::utf8("invalid utf-8 sequence of 1 bytes from index 3"),
       "input is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 3"},
      {Error::binary_format("docx"),
       "format 'docx' converts binary data; use the byte-capable API (convert)"},
      {Error::unsupported_format("foo"), "unsupported format: foo"},
      {Error::unsupported_format(""), "unsupported format: "},
      {Error::format_not_enabled("rtf"), "format 'rtf' is recognized but not enabled in this build"},
      {Error::unknown_extension("nope"), "unknown extension: nope"},
      {Error::unsupported_extension("grid_tables", "gfm"),
       "The extension 'grid_tables' is not supported for gfm.\n"
       "Use --list-extensions=gfm to list supported extensions."},
      {Error::invalid_metadata("x"), "invalid document metadata: x"},
      {Error::templating("unknown pipe: foo"), "template error: unknown pipe: foo"},
      {Error::unrepresentable("x"), "cannot represent this content in the target format: x"},
      {Error::output_too_large(),
       "rendering this document would produce output far larger than the document itself"},
      {Error::container("worker thread failed"), "container error: worker thread failed"},
      {Error::filter("x"), "filter error: x"},
      {Error::highlight("x"), "syntax highlighting error: x"},
      {Error::limit_exceeded("x"),
       "reading this document would produce text far larger than the document itself: x"},
      {Error::evaluation_limit("steps"), "evaluation limit exceeded: steps"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

TEST(Error, PayloadTextIsNotEscaped) {
  // A quote, a line break and braces must come through unchanged, so the payload may not be
  // treated as a format string.
  EXPECT_EQ(Error::unsupported_format("a'b\n{}").message(), "unsupported format: a'b\n{}");
}

TEST(Error, FmtAppends) {
  // Starting from a non-empty string shows that fmt adds to the text and does not replace it.
  std::string out = ">";
  Error::output_too_large().fmt(out);
  EXPECT_EQ(out.substr(0, 10), ">rendering");
}

TEST(Error, ResultCarriesValueOrError) {
  auto parse = [](bool ok) -> Result<int> {
    // fail() wraps the error so that it converts to the Result, while a plain value converts by
    // itself.
    if (!ok) return fail(Error::io("bad"));
    return 7;
  };
  EXPECT_EQ(parse(true).value(), 7);
  ASSERT_FALSE(parse(false).has_value());
  EXPECT_EQ(parse(false).error().kind(), Error::Kind::Io);
}

}  // namespace
}  // namespace velto_core
