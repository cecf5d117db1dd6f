// The HTML tokenizer: one forward scan of a page into text, start tags, end
// tags and comments.  It never fails; what forms no markup becomes text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velto_readers::html::tokenize {

using Attribute = std::pair<std::string, std::string>;

struct StartTag {
  std::string name;  // lower case
  std::vector<Attribute> attrs;  // source order, names lower case, values decoded
  bool self_closing = false;
  bool operator==(const StartTag&) const = default;
};
struct EndTag {
  std::string name;
  bool operator==(const EndTag&) const = default;
};
struct Text {
  std::string text;  // never empty
  bool operator==(const Text&) const = default;
};
struct Comment {
  std::string text;  // the whole source, delimiters included
  bool operator==(const Comment&) const = default;
};

using Token = std::variant<StartTag, EndTag, Text, Comment>;

std::vector<Token> tokenize(std::string_view text);

// Receives the tokens one by one as the scan makes them.
class TokenSink {
 public:
  virtual void token(Token t) = 0;
  // A run of text as the page holds it, character references not yet
  // decoded; a view of the page.
  virtual void raw_text(std::string_view source);

 protected:
  ~TokenSink() = default;
};
void tokenize(std::string_view text, TokenSink& sink);

// Character references decoded as browsers decode them: numeric ones (the
// C1 range as Windows-1252), names with their ";", and the legacy names
// without it; in an `attribute` value a legacy name followed by a letter,
// digit or "=" stays text.
std::string decode_entities(std::string_view text, bool attribute = false);

struct AttrValue {
  std::string value;
  std::size_t end;
};
// The attribute value that begins at `pos`, decoded, and the position after it.
AttrValue read_attr_value(std::string_view text, std::size_t pos);

// text[start, end) lower-cased: byte-wise for ASCII, else per character by
// the Unicode mapping.
std::string collect_lower(std::string_view text, std::size_t start, std::size_t end);

// Hands on text[start, end) unchanged as a Text token when it is not empty.
void push_cdata_text(std::string_view text, std::size_t start, std::size_t end, TokenSink& tokens);

}  // namespace velto_readers::html::tokenize
