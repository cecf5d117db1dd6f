/*
 * Builds the styles.xml part of an OpenDocument text as one string, from fixed tables of names and
 * property markup plus the language found in the metadata. styles_xml appends the pieces strictly
 * in output order: font faces, the default paragraph style, the two paragraph tables with the
 * heading and contents levels after them, text styles, list styles, then the page layout and its
 * master page. The style tables get their name attributes through push_style_name and are copied
 * in unescaped, so their texts must already be valid XML. Only the language and country come from
 * the document, and those are escaped.
 */
#include "velto-writers/src/odt/styles.hpp"

#include <charconv>

#include "velto-core/src/container/xml/element.hpp"
#include "velto-writers/src/odt/builder.hpp"
#include "velto-writers/src/odt/meta.hpp"

namespace velto_writers::odt::styles {

namespace {

// One row of the paragraph style tables. The views point at string literals, so rows own nothing
// and stay valid for the whole run; `properties` is finished markup placed inside the style
// element, and may be empty.
struct ParaStyle {
  std::string_view name;
  std::string_view parent;  // empty: none
  std::string_view properties;
};

// Author, Date and FigureWithCaption share this text, so a change here moves all three. Title and
// the captions spell out their own centring because they add further properties.
constexpr std::string_view kCentered = R"(<style:paragraph-properties fo:text-align="center" />)";
// Used by both the normal and the tight term style, which keeps the two looking the same;
// kDefinitionIndent does this for the definitions.
constexpr std::string_view kTermBold = R"(<style:text-properties fo:font-weight="bold" />)";
constexpr std::string_view kDefinitionIndent = R"(<style:paragraph-properties fo:margin-left="0.4in" />)";

// The paragraph styles up to "Heading"; the six heading styles follow it.
constexpr ParaStyle kBodyStyles[] = {
    {"Text_20_body", "Standard",
     R"(<style:paragraph-properties fo:margin-top="0in" fo:margin-bottom="0.0835in" fo:line-height="115%" />)"},
    {"First_20_paragraph", "Text_20_body", ""},
    {"Heading", "Standard",
     R"(<style:paragraph-properties fo:margin-top="0.1665in" fo:margin-bottom="0.0835in" fo:keep-with-next="always" /><style:text-properties style:font-name="Arial" fo:font-size="14pt" />)"},
};

// The paragraph styles after the headings, up to "Contents_20_Heading"; the
// ten table-of-contents styles follow it.
constexpr ParaStyle kBlockStyles[] = {
    {"Title", "Standard",
     R"(<style:paragraph-properties fo:text-align="center" /><style:text-properties fo:font-size="28pt" fo:font-weight="bold" />)"},
    {"Subtitle", "Standard",
     R"(<style:paragraph-properties fo:text-align="center" /><style:text-properties fo:font-size="18pt" />)"},
    {"Author", "Standard", kCentered},
    {"Date", "Standard", kCentered},
    {"Quotations", "Standard",
     R"(<style:paragraph-properties fo:margin-left="0.4in" fo:margin-right="0.4in" fo:margin-top="0in" fo:margin-bottom="0.0835in" />)"},
    {"Preformatted_20_Text", "Standard",
     R"(<style:paragraph-properties fo:margin-top="0in" fo:margin-bottom="0in" /><style:text-properties style:font-name="Courier New" fo:font-size="10pt" />)"},
    {"Horizontal_20_Line", "Standard",
     R"(<style:paragraph-properties fo:margin-top="0in" fo:margin-bottom="0.0398in" style:border-line-width-bottom="0.0008in 0.0016in 0.0008in" fo:padding="0in" fo:border-bottom="0.06pt double #808080" />)"},
    {"Footnote", "Standard",
     R"(<style:paragraph-properties fo:margin-left="0.2in" fo:text-indent="-0.2in" /><style:text-properties fo:font-size="10pt" />)"},
    {"List", "Text_20_body", ""},
    {"List_20_Bullet", "List", ""},
    {"List_20_Number", "List", ""},
    {"Definition_20_Term", "Standard", kTermBold},
    {"Definition_20_Definition", "Standard", kDefinitionIndent},
    {"List_20_Bullet_20_Tight", "List", ""},
    {"List_20_Number_20_Tight", "List", ""},
    {"Definition_20_Term_20_Tight", "Standard", kTermBold},
    {"Definition_20_Definition_20_Tight", "Standard", kDefinitionIndent},
    {"Table_20_Heading", "Standard",
     R"(<style:paragraph-properties fo:text-align="center" /><style:text-properties fo:font-weight="bold" />)"},
    {"Table_20_Contents", "Standard", ""},
    {"TableCaption", "Standard",
     R"(<style:paragraph-properties fo:text-align="center" fo:margin-top="0.0835in" fo:margin-bottom="0.0835in" /><style:text-properties fo:font-style="italic" fo:font-size="10pt" />)"},
    {"FigureWithCaption", "Standard", kCentered},
    {"FigureCaption", "Standard",
     R"(<style:paragraph-properties fo:text-align="center" /><style:text-properties fo:font-style="italic" fo:font-size="10pt" />)"},
    {"Contents_20_Heading", "Heading",
     R"(<style:paragraph-properties fo:keep-with-next="always" /><style:text-properties fo:font-size="16pt" fo:font-weight="bold" />)"},
};

// Indexed by heading level minus one, so it needs one entry for each of the six levels styles_xml
// writes. Each size replaces the 14pt inherited from "Heading".
constexpr std::string_view kHeadingSizes[] = {"18pt", "16pt", "14pt", "12pt", "11pt", "10pt"};

// Like ParaStyle but without a parent. Empty properties still produce a defined style, one that
// changes nothing in the look of the text.
struct TextStyle {
  std::string_view name;
  std::string_view properties;
};

// The two "Symbols" entries look idle but must stay: the list levels in styles_xml name them as
// the text styles of their bullets and numbers.
constexpr TextStyle kTextStyles[] = {
    {"Emphasis", R"(<style:text-properties fo:font-style="italic" />)"},
    {"Strong_20_Emphasis", R"(<style:text-properties fo:font-weight="bold" />)"},
    {"Strikeout",
     R"(<style:text-properties style:text-line-through-style="solid" style:text-line-through-type="single" />)"},
    {"Superscript", R"(<style:text-properties style:text-position="super 58%" />)"},
    {"Subscript", R"(<style:text-properties style:text-position="sub 58%" />)"},
    {"Source_20_Text", R"(<style:text-properties style:font-name="Courier New" />)"},
    {"Definition", ""},
    {"Internet_20_link",
     R"(<style:text-properties fo:color="#000080" style:text-underline-color="font-color" style:text-underline-style="solid" style:text-underline-width="auto" />)"},
    {"Numbering_20_Symbols", ""},
    {"Bullet_20_Symbols", ""},
};

void push_styles(std::string& out, const ParaStyle* begin, const ParaStyle* end) {
  // An empty parent is turned into nullopt here, because push_paragraph_style would write an empty
  // parent attribute for an empty view.
  for (const ParaStyle* s = begin; s != end; ++s)
    push_paragraph_style(out, s->name, s->parent.empty() ? std::nullopt : std::optional(s->parent),
                         s->properties);
}

// ` style:name="…"`, and the name shown to people when the name encodes a
// space as "_20_": office suites know their built-in styles ("Heading 1",
// "Text body") by the shown name.
void push_style_name(std::string& out, std::string_view name) {
  // The name goes in unescaped, so it must not contain quotes, ampersands or angle brackets.
  out += " style:name=\"";
  out += name;
  out += '"';
  // A name without an encoded space, such as "Title", is already readable and gets no second
  // attribute.
  if (name.find("_20_") == std::string_view::npos) return;
  out += " style:display-name=\"";
  // "List_20_Bullet_20_Tight" becomes "List Bullet Tight": each "_20_" is skipped as a unit of
  // four characters and any other character is copied singly.
  for (std::size_t at = 0; at < name.size();) {
    // Near the end substr returns fewer than four characters, which cannot match, so no separate
    // bounds check is needed.
    if (name.substr(at, 4) == "_20_") {
      out += ' ';
      at += 4;
    } else {
      out += name[at++];
    }
  }
  out += '"';
}

// Plain ASCII ranges keep the result independent of the locale, and bytes of multi-byte characters
// never match.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void push_paragraph_style(std::string& out, std::string_view name, std::optional<std::string_view> parent,
                          std::string_view properties) {
  out += "<style:style";
  push_style_name(out, name);
  out += " style:family=\"paragraph\"";
  // Styles without a parent leave the attribute out altogether.
  if (parent) {
    out += " style:parent-style-name=\"";
    out += *parent;
    out += '"';
  }
  out += '>';
  out += properties;
  out += "</style:style>";
}

// Splits the value at hyphens. The first piece is the language, lowercased but not checked; the
// first later piece of two letters or three digits is the country, uppercased. "zh-Hant-TW" gives
// "zh" and "TW" because "Hant" has four letters, and "es-419" gives "es" and "419".
std::pair<std::string, std::string> language_and_country(std::string_view lang) {
  // The default applies only to a wholly empty value: "de" returns an empty country, not "US".
  if (lang.empty()) return {"en", "US"};
  std::string language;
  std::string country;
  std::size_t i = 0;
  bool first = true;
  while (true) {
    std::size_t j = lang.find('-', i);
    // The last piece has no hyphen after it and runs to the end. With a trailing hyphen, as in
    // "de-", i equals the size, which substr accepts, and the piece is empty and ignored.
    std::string_view piece = lang.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (first) {
      for (char c : piece) language += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      first = false;
    } else if (country.empty()) {
      // The length is tested first, so the indexing never leaves the piece.
      bool letters = piece.size() == 2 && is_ascii_letter(piece[0]) && is_ascii_letter(piece[1]);
      bool digits = piece.size() == 3 && is_ascii_digit(piece[0]) && is_ascii_digit(piece[1]) &&
                    is_ascii_digit(piece[2]);
      // Once a country is set the branch above is no longer entered, so the first match wins:
      // "en-US-GB" keeps "US".
      if (letters || digits) {
        for (char c : piece) country += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
      }
    }
    // Tested after the piece is handled, otherwise the last one would be lost.
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return {language, country};
}

std::string styles_xml(const velto_ast::ast::Meta& meta) {
  using velto_core::container::xml::escape_attribute;
  std::string lang;
  // Without a "lang" entry the string stays empty and language_and_country supplies its default.
  if (auto it = meta.find("lang"); it != meta.end()) lang = meta::plain_meta(it->second);
  auto [language, country] = language_and_country(lang);

  std::string out;
  // Only a size hint to save regrowth; the string may still grow past it.
  out.reserve(16384);
  out += kXmlDeclaration;
  out += "<office:document-styles";
  out += kNamespaces;
  // The literal stops inside the open fo:language attribute: the escaped value comes next, and the
  // literal after it closes the quote. Nothing may be inserted between these appends.
  out += R"( office:version="1.3"><office:font-face-decls>)"
         R"(<style:font-face style:name="Courier New" style:font-family-generic="modern" style:font-pitch="fixed" svg:font-family="'Courier New'" />)"
         R"(<style:font-face style:name="Times New Roman" style:font-family-generic="roman" style:font-pitch="variable" svg:font-family="'Times New Roman'" />)"
         R"(<style:font-face style:name="Arial" style:font-family-generic="swiss" style:font-pitch="variable" svg:font-family="Arial" />)"
         R"(</office:font-face-decls><office:styles>)"
         R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:hyphenation-ladder-count="no-limit" style:line-break="strict" style:tab-stop-distance="0.5in" /><style:text-properties style:font-name="Times New Roman" fo:font-size="12pt" fo:language=")";
  // Taken from the document's metadata and not checked for its characters, so a quote or "<" here
  // would break the XML without escaping.
  escape_attribute(out, language);
  out += "\" fo:country=\"";
  escape_attribute(out, country);
  out += R"(" /></style:default-style>)"
         R"(<style:style style:name="Standard" style:family="paragraph"><style:text-properties style:font-name="Times New Roman" fo:font-size="12pt" /></style:style>)";
  push_styles(out, std::begin(kBodyStyles), std::end(kBodyStyles));
  // Level 2, for example, is written as "Heading_20_2", shown as "Heading 2", with outline level 2
  // and 16pt.
  for (int n = 1; n <= 6; ++n) {
    std::string num = std::to_string(n);
    out += "<style:style";
    push_style_name(out, "Heading_20_" + num);
    out += " style:family=\"paragraph\" style:parent-style-name=\"Heading\" style:default-outline-level=\"" + num +
           "\"><style:text-properties fo:font-size=\"";
    out += kHeadingSizes[n - 1];
    out += "\" fo:font-weight=\"bold\" /></style:style>";
  }
  push_styles(out, std::begin(kBlockStyles), std::end(kBlockStyles));
  // Each level is indented 0.2in more than the one above: level 1 at 0.0000in, level 3 at
  // 0.4000in. The right tab at 6.5in is the text width of the page layout below, 8.5in less two
  // 1in margins, so the two must change together.
  for (int n = 1; n <= 10; ++n) {
    out += "<style:style";
    push_style_name(out, "Contents_20_" + std::to_string(n));
    out += R"( style:family="paragraph" style:parent-style-name="Standard"><style:paragraph-properties fo:margin-left=")" +
           helpers::inches4((n - 1) * 0.2) +
           R"(" fo:margin-right="0in" fo:text-indent="0in"><style:tab-stops><style:tab-stop style:position="6.5in" style:type="right" style:leader-style="dotted" style:leader-text="." /></style:tab-stops></style:paragraph-properties></style:style>)";
  }
  for (const TextStyle& s : kTextStyles) {
    out += "<style:style";
    push_style_name(out, s.name);
    out += " style:family=\"text\">";
    out += s.properties;
    out += "</style:style>";
  }
  // The parent of the formula frames' automatic styles, so that every
  // style the body names is defined.
  out += R"(<style:style style:name="Formula" style:family="graphic"></style:style>)";
  out += R"(<text:list-style style:name="List_20_1" style:display-name="List 1">)";
  for (int n = 1; n <= 10; ++n) {
    out += "<text:list-level-style-bullet text:level=\"" + std::to_string(n) +
           "\" text:style-name=\"Bullet_20_Symbols\" text:bullet-char=\"\u2022\"><style:list-level-properties "
           "text:space-before=\"" +
           helpers::inches4(n * 0.25) + "\" text:min-label-width=\"0.25in\" /></text:list-level-style-bullet>";
  }
  out += R"(</text:list-style><text:list-style style:name="Numbering_20_1" style:display-name="Numbering 1">)";
  // Level 3 starts at 0.5916in, three times 0.1972.
  for (int n = 1; n <= 10; ++n) {
    out += "<text:list-level-style-number text:level=\"" + std::to_string(n) +
           R"(" text:style-name="Numbering_20_Symbols" style:num-format="1" style:num-suffix="."><style:list-level-properties text:space-before=")" +
           helpers::inches4(n * 0.1972) + "\" text:min-label-width=\"0.1965in\" /></text:list-level-style-number>";
  }
  // The master page finds its page layout by the name "Mpm1", so both places must keep the same
  // name.
  out += R"(</text:list-style></office:styles>)"
         R"(<office:automatic-styles><style:page-layout style:name="Mpm1"><style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in" fo:margin-top="1in" fo:margin-bottom="1in" fo:margin-left="1in" fo:margin-right="1in" style:print-orientation="portrait" /></style:page-layout></office:automatic-styles>)"
         R"(<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="Mpm1" /></office:master-styles>)"
         R"(</office:document-styles>)";
  return out;
}

}  // namespace velto_writers::odt::styles

namespace velto_writers::odt::helpers {

// Formats with exactly four decimals, which hides floating-point noise: 3 * 0.2 comes out as
// "0.6000in". to_chars ignores the locale, so the decimal mark stays a point, as XML lengths need.
std::string inches4(double value) {
  char buf[32];
  auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4).ptr;
  return std::string(buf, end) + "in";
}

}  // namespace velto_writers::odt::helpers
