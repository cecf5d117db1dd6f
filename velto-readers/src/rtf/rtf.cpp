/*
 * Turns RTF bytes into a document and its media: decode, tokenize, parse, then move the parser's
 * results out, or return a limit error.
 */
#include "velto-readers/src/rtf/rtf.hpp"

#include "velto-core/src/utf8.hpp"
#include "velto-readers/src/rtf/lexer.hpp"
#include "velto-readers/src/rtf/parser.hpp"

namespace velto_readers::rtf {

velto_core::Result<velto_core::ReadOutput> RtfReader::read_media(velto_core::ByteView input,
                                                                 const velto_core::ReaderOptions&) const {
  // `validate` tests true only for invalid input, so its negation means UTF-8.
  const bool utf8 = !velto_core::utf8::validate(input);
  parser::Parser parser(lexer::tokenize(lexer::decode_input(input)), input.size(), !utf8);
  parser.process();
  parser::Parsed parsed = std::move(parser).finish();
  // Checked before anything is moved to the output, so an over-padded table yields no partial
  // document.
  if (parsed.padding_exceeded) {
    return velto_core::fail(velto_core::Error::limit_exceeded(
        "RTF table rows padded past 1,048,576 cells plus 16 per input byte"));
  }
  velto_core::ReadOutput out;
  out.document.meta = std::move(parsed.metadata);
  out.document.blocks = std::move(parsed.blocks);
  out.media = std::move(parsed.media);
  return out;
}

}  // namespace velto_readers::rtf
