/*
 * Turns a format string, a name followed by "+ext" and "-ext" suffixes, into the lowercased name
 * and the set of extensions in force. Three static tables drive it: the writer defaults, what a
 * reader adds to them, and what each format lets a suffix name. Parsing looks up the defaults of
 * the base name first, then applies the suffixes from left to right, checking each against the
 * accepted set before it changes anything. The reader and writer entry points share that parser
 * and differ only in the function that supplies the defaults. Nothing here changes the tables
 * after they are initialised.
 */
#include "velto/src/format_spec.hpp"

#include <array>
#include <initializer_list>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto::format_spec {

using velto_core::Error;
using velto_core::Extension;
using velto_core::Extensions;
using E = Extension;

namespace {

// One table line: the format names that share a set. The names member only refers to its array,
// which lives as long as the table because the rows are brace-initialised in place; a Row built in
// a function and returned would be left with dangling names.
struct Row {
  std::initializer_list<std::string_view> names;
  Extensions set;
};

// Starts with 64 bits set in the first word and the low 16 in the second, then clears the listed
// ones. A row built this way therefore accepts an extension within those bits unless it is
// excluded by name, while the other rows must list what they accept.
constexpr Extensions all_except(std::initializer_list<Extension> excluded) {
  Extensions s = Extensions::from_words(~std::uint64_t{0}, (std::uint64_t{1} << 16) - 1);
  for (Extension e : excluded) s.clear(e);
  return s;
}

// Stands ahead of the tables because kWriterDefaults and kMarkdownReader copy it, and objects at
// namespace scope in one source file are initialised from top to bottom.
const Extensions kMarkdown{
    E::Smart, E::Strikeout, E::Superscript, E::Subscript, E::PipeTables, E::Footnotes,
    E::TaskLists, E::TexMathDollars, E::FencedDivs, E::BracketedSpans, E::RawHtml,
    E::HeaderAttributes, E::FencedCodeAttributes, E::InlineCodeAttributes, E::LinkAttributes,
    E::DefinitionLists, E::GridTables, E::MultilineTables, E::SimpleTables, E::TableCaptions,
    E::LineBlocks, E::FancyLists, E::ExampleLists, E::Startnum, E::YamlMetadataBlock,
    E::RizoziTitleBlock, E::AutoIdentifiers, E::ImplicitHeaderReferences, E::ImplicitFigures,
    E::RawAttribute, E::InlineNotes, E::NativeDivs, E::NativeSpans, E::MarkdownInHtmlBlocks,
    E::RawTex, E::Citations, E::TableAttributes, E::BlankBeforeBlockquote, E::BlankBeforeHeader,
    E::FencedCodeBlocks, E::BacktickCodeBlocks, E::EscapedLineBreaks, E::IntrawordUnderscores,
    E::AllSymbolsEscapable, E::SpaceInAtxHeader};

// Serves readers too, as the base that kReaderAdditions extends, so a change to a row here alters
// both directions. A format with no row starts with an empty set.
const Row kWriterDefaults[] = {
    {{"markdown"}, kMarkdown},
    {{"commonmark", "markdown_strict"}, {E::RawHtml}},
    {{"commonmark_x"},
     {E::Smart, E::Strikeout, E::Superscript, E::Subscript, E::PipeTables, E::Footnotes,
      E::TaskLists, E::TexMathDollars, E::FencedDivs, E::BracketedSpans, E::RawHtml,
      E::HeaderAttributes, E::FencedCodeAttributes, E::InlineCodeAttributes, E::LinkAttributes,
      E::Attributes, E::DefinitionLists, E::FancyLists, E::GfmAutoIdentifiers,
      E::ImplicitHeaderReferences, E::RawAttribute, E::Emoji, E::Alerts, E::BacktickCodeBlocks}},
    {{"gfm"},
     {E::Strikeout, E::PipeTables, E::Footnotes, E::TaskLists, E::AutolinkBareUris,
      E::TexMathDollars, E::RawHtml, E::GfmAutoIdentifiers, E::Emoji, E::Alerts,
      E::BacktickCodeBlocks, E::TexMathGfm}},
    {{"markdown_github"},
     {E::Strikeout, E::PipeTables, E::Footnotes, E::TaskLists, E::AutolinkBareUris, E::RawHtml,
      E::AutoIdentifiers, E::GfmAutoIdentifiers, E::Emoji, E::Alerts, E::FencedCodeBlocks,
      E::BacktickCodeBlocks, E::IntrawordUnderscores}},
    {{"markdown_mmd"},
     {E::Superscript, E::Subscript, E::PipeTables, E::Footnotes, E::TexMathDollars, E::RawHtml,
      E::DefinitionLists, E::AutoIdentifiers, E::MmdHeaderIdentifiers,
      E::ImplicitHeaderReferences, E::ImplicitFigures, E::RawAttribute, E::MarkdownAttribute,
      E::BacktickCodeBlocks, E::IntrawordUnderscores}},
    {{"markdown_phpextra"},
     {E::PipeTables, E::Footnotes, E::RawHtml, E::HeaderAttributes, E::LinkAttributes,
      E::DefinitionLists, E::MarkdownAttribute, E::FencedCodeBlocks, E::IntrawordUnderscores}},
    {{"ipynb"},
     {E::Strikeout, E::PipeTables, E::TaskLists, E::AutolinkBareUris, E::TexMathDollars,
      E::RawHtml, E::AutoIdentifiers, E::GfmAutoIdentifiers, E::FencedCodeBlocks,
      E::BacktickCodeBlocks, E::IntrawordUnderscores, E::ListsWithoutPrecedingBlankline,
      E::AllSymbolsEscapable, E::ShortcutReferenceLinks, E::SpaceInAtxHeader}},
    {{"plain"},
     {E::Strikeout, E::DefinitionLists, E::GridTables, E::MultilineTables, E::SimpleTables,
      E::TableCaptions, E::FancyLists, E::ExampleLists, E::Startnum, E::ImplicitFigures,
      E::BlankBeforeBlockquote, E::BlankBeforeHeader, E::IntrawordUnderscores, E::LatexMacros}},
    {{"html", "html4", "html5"}, {E::LineBlocks, E::AutoIdentifiers, E::NativeDivs, E::NativeSpans}},
    {{"epub", "epub2", "epub3"}, {E::RawHtml, E::NativeDivs, E::NativeSpans}},
    {{"latex", "beamer"}, {E::Smart, E::AutoIdentifiers, E::LatexMacros}},
    {{"org"}, {E::TaskLists, E::AutoIdentifiers, E::Citations}},
    {{"typst"}, {E::Smart, E::Citations}},
    {{"dokuwiki"}, {E::Smart}},
    {{"rst", "mediawiki", "man", "docx", "odt", "asciidoc"}, {E::AutoIdentifiers}},
};

// The same set that reading "markdown" arrives at. It is spelled out for "opml", which has no row
// among the writer defaults and so must get the whole set from its reader additions.
const Extensions kMarkdownReader = kMarkdown.unite({E::LatexMacros, E::ShortcutReferenceLinks});

// Added to the writer default of the same name.
const Row kReaderAdditions[] = {
    {{"markdown"}, {E::LatexMacros, E::ShortcutReferenceLinks}},
    {{"opml"}, kMarkdownReader},
    {{"commonmark_x", "gfm"}, {E::YamlMetadataBlock}},
    {{"markdown_github"},
     {E::ListsWithoutPrecedingBlankline, E::AllSymbolsEscapable, E::ShortcutReferenceLinks,
      E::SpaceInAtxHeader}},
    {{"markdown_mmd"},
     {E::TexMathDoubleBackslash, E::AllSymbolsEscapable, E::MmdLinkAttributes, E::MmdTitleBlock,
      E::ShortSubsuperscripts, E::ShortcutReferenceLinks, E::SpacedReferenceLinks}},
    {{"markdown_phpextra"},
     {E::Abbreviations, E::ShortcutReferenceLinks, E::SpacedReferenceLinks, E::BacktickCodeBlocks}},
    {{"markdown_strict"}, {E::ShortcutReferenceLinks, E::SpacedReferenceLinks}},
};

// Rules only what a suffix may name, whether to switch it on or off. The defaults are not checked
// against it: gfm starts with BacktickCodeBlocks although its row here does not list it. A format
// without a row has no such limit.
const Row kAccepted[] = {
    {{"markdown", "markdown_strict", "markdown_github", "markdown_mmd", "markdown_phpextra",
      "plain", "opml"},
     all_except({E::Attributes, E::TexMathGfm, E::RawMarkdown, E::Styles, E::NativeNumbering,
                 E::EmptyParagraphs})},
    {{"ipynb"},
     all_except({E::Attributes, E::TexMathGfm, E::Styles, E::NativeNumbering, E::EmptyParagraphs})},
    {{"commonmark", "commonmark_x", "gfm"},
     {E::Smart, E::Strikeout, E::Superscript, E::Subscript, E::PipeTables, E::Footnotes,
      E::TaskLists, E::AutolinkBareUris, E::TexMathDollars, E::FencedDivs, E::BracketedSpans,
      E::HardLineBreaks, E::RawHtml, E::Attributes, E::DefinitionLists, E::FancyLists,
      E::YamlMetadataBlock, E::GfmAutoIdentifiers, E::AsciiIdentifiers,
      E::ImplicitHeaderReferences, E::ImplicitFigures, E::RawAttribute, E::Emoji, E::Alerts,
      E::TexMathGfm, E::EastAsianLineBreaks, E::RebaseRelativePaths, E::WikilinksTitleAfterPipe,
      E::WikilinksTitleBeforePipe}},
    {{"html", "html4", "html5", "epub", "epub2", "epub3"},
     {E::Smart, E::TaskLists, E::TexMathDollars, E::RawHtml, E::LineBlocks, E::AutoIdentifiers,
      E::GfmAutoIdentifiers, E::AsciiIdentifiers, E::NativeDivs, E::NativeSpans, E::RawTex,
      E::TexMathSingleBackslash, E::TexMathDoubleBackslash, E::EastAsianLineBreaks,
      E::LiterateHaskell, E::EmptyParagraphs}},
    {{"latex", "beamer"},
     {E::Smart, E::TaskLists, E::AutoIdentifiers, E::GfmAutoIdentifiers, E::AsciiIdentifiers,
      E::RawTex, E::EastAsianLineBreaks, E::LatexMacros, E::LiterateHaskell, E::EmptyParagraphs}},
    {{"org"},
     {E::Smart, E::TaskLists, E::FancyLists, E::AutoIdentifiers, E::GfmAutoIdentifiers,
      E::AsciiIdentifiers, E::Citations, E::EastAsianLineBreaks}},
    {{"docx"},
     {E::AutoIdentifiers, E::GfmAutoIdentifiers, E::AsciiIdentifiers, E::Citations,
      E::EastAsianLineBreaks, E::Styles, E::NativeNumbering, E::EmptyParagraphs}},
    {{"dokuwiki"},
     {E::Smart, E::TexMathDollars, E::RawHtml, E::AutoIdentifiers, E::GfmAutoIdentifiers,
      E::AsciiIdentifiers, E::EastAsianLineBreaks}},
    {{"rst"},
     {E::Smart, E::AutoIdentifiers, E::GfmAutoIdentifiers, E::AsciiIdentifiers,
      E::EastAsianLineBreaks, E::LiterateHaskell}},
    {{"odt"},
     {E::AutoIdentifiers, E::GfmAutoIdentifiers, E::AsciiIdentifiers, E::EastAsianLineBreaks,
      E::NativeNumbering, E::EmptyParagraphs}},
    {{"mediawiki"},
     {E::Smart, E::AutoIdentifiers, E::GfmAutoIdentifiers, E::AsciiIdentifiers,
      E::EastAsianLineBreaks}},
    {{"man", "asciidoc"},
     {E::AutoIdentifiers, E::GfmAutoIdentifiers, E::AsciiIdentifiers, E::EastAsianLineBreaks}},
    {{"typst"}, {E::Smart, E::Citations, E::EastAsianLineBreaks}},
    {{"json", "native", "csv", "tsv", "jira", "rtf", "docbook", "docbook5", "revealjs"},
     {E::EastAsianLineBreaks}},
};

// Finds the first row that holds the name, by exact, case-sensitive comparison, and returns null
// if there is none. The pointer leads into the static table, so callers copy the set before
// changing it.
template <std::size_t N>
const Extensions* lookup(const Row (&table)[N], std::string_view name) {
  for (const Row& row : table)
    for (std::string_view n : row.names)
      if (n == name) return &row.set;
  return nullptr;
}

// For "gfm" this gives the twelve writer defaults plus YamlMetadataBlock. For "opml" the base is
// empty and the additions are the whole result.
Extensions reader_defaults(std::string_view name) {
  Extensions base = default_extensions(name);
  if (const Extensions* extra = lookup(kReaderAdditions, name)) return base.unite(*extra);
  return base;
}

// Fails at the first suffix it cannot accept. An unknown base name is no error here: it gets empty
// defaults and no accepted set, and looking up its reader or writer is left to the caller.
velto_core::Result<FormatSpec> parse(std::string_view spec, Extensions (*defaults)(std::string_view)) {
  // The views below point into this string, so it has to outlive the loop. Lowercasing the whole
  // text makes extension names case-insensitive as well.
  std::string lowered = velto_ast::unicode::to_lower(spec);
  std::string_view text = lowered;
  std::size_t sign = text.find_first_of("+-");
  // Without a suffix, sign is npos and substr takes the whole text as the name.
  FormatSpec out{std::string(text.substr(0, sign)), defaults(text.substr(0, sign))};
  std::optional<Extensions> accepted = supported_extensions(out.name);
  while (sign != std::string_view::npos) {
    bool on = text[sign] == '+';
    std::size_t next = text.find_first_of("+-", sign + 1);
    // In "html+x-y", sign is 4 and next is 6, so the name is the 6 - 4 - 1 = 1 character "x". For
    // the last suffix npos serves as the count and takes the rest.
    std::string_view name = text.substr(sign + 1, next == std::string_view::npos ? next : next - sign - 1);
    std::optional<Extension> ext = Extension::from_name(name);
    // With an accepted set, a misspelled extension and a real one the format does not take give
    // the same error. Without one, only a name that from_name does not know is refused. Past this
    // check ext holds a value on either path.
    if (accepted) {
      if (!ext || !accepted->contains(*ext))
        return velto_core::fail(Error::unsupported_extension(std::string(name), out.name));
    } else if (!ext) {
      return velto_core::fail(Error::unknown_extension(std::string(name)));
    }
    // Suffixes act in order, so the last one wins: "+x-x" leaves x off and "-x+x" leaves it on.
    if (on) {
      out.extensions.set(*ext);
    } else {
      out.extensions.clear(*ext);
    }
    sign = next;
  }
  return out;
}

}  // namespace

// Expects a lowercase name without suffixes, since the lookup compares exactly; "HTML" would give
// the empty set.
Extensions default_extensions(std::string_view name) {
  const Extensions* set = lookup(kWriterDefaults, name);
  return set ? *set : Extensions{};
}

Extensions reader_default_extensions(std::string_view name) { return reader_defaults(name); }

// No value means the format has no row and is not restricted, which differs from an empty set,
// under which parse would refuse every suffix.
std::optional<Extensions> supported_extensions(std::string_view name) {
  const Extensions* set = lookup(kAccepted, name);
  return set ? std::optional<Extensions>(*set) : std::nullopt;
}

// The callers in convert.cpp unite the result with the extensions in the caller's options, so a
// "-ext" suffix cannot take away one that those options switch on.
velto_core::Result<FormatSpec> parse_format_spec(std::string_view spec) {
  return parse(spec, &default_extensions);
}

velto_core::Result<FormatSpec> parse_reader_format_spec(std::string_view spec) {
  return parse(spec, &reader_defaults);
}

}  // namespace velto::format_spec
