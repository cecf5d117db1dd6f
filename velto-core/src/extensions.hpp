// The 80 named syntax extensions and the 128-bit set that carries them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velto_core::extensions {

// Names indexed by bit number.  Part of the external interface: format
// specifications and the `extensions` option use these names.
inline constexpr std::array<std::string_view, 80> kExtensionNames = {
    "smart",                             // 0
    "strikeout",                         // 1
    "superscript",                       // 2
    "subscript",                         // 3
    "pipe_tables",                       // 4
    "footnotes",                         // 5
    "task_lists",                        // 6
    "autolink_bare_uris",                // 7
    "tex_math_dollars",                  // 8
    "fenced_divs",                       // 9
    "bracketed_spans",                   // 10
    "hard_line_breaks",                  // 11
    "raw_html",                          // 12
    "header_attributes",                 // 13
    "fenced_code_attributes",            // 14
    "inline_code_attributes",            // 15
    "link_attributes",                   // 16
    "attributes",                        // 17
    "definition_lists",                  // 18
    "grid_tables",                       // 19
    "multiline_tables",                  // 20
    "simple_tables",                     // 21
    "table_captions",                    // 22
    "line_blocks",                       // 23
    "fancy_lists",                       // 24
    "example_lists",                     // 25
    "startnum",                          // 26
    "yaml_metadata_block",               // 27
    "rizozi_title_block",                // 28
    "auto_identifiers",                  // 29
    "gfm_auto_identifiers",              // 30
    "ascii_identifiers",                 // 31
    "mmd_header_identifiers",            // 32
    "implicit_header_references",        // 33
    "implicit_figures",                  // 34
    "raw_attribute",                     // 35
    "inline_notes",                      // 36
    "native_divs",                       // 37
    "native_spans",                      // 38
    "markdown_in_html_blocks",           // 39
    "markdown_attribute",                // 40
    "raw_tex",                           // 41
    "citations",                         // 42
    "table_attributes",                  // 43
    "blank_before_blockquote",           // 44
    "blank_before_header",               // 45
    "mark",                              // 46
    "emoji",                             // 47
    "alerts",                            // 48
    "tex_math_single_backslash",         // 49
    "tex_math_double_backslash",         // 50
    "fenced_code_blocks",                // 51
    "backtick_code_blocks",              // 52
    "tex_math_gfm",                      // 53
    "escaped_line_breaks",               // 54
    "intraword_underscores",             // 55
    "lists_without_preceding_blankline", // 56
    "abbreviations",                     // 57
    "all_symbols_escapable",             // 58
    "angle_brackets_escapable",          // 59
    "east_asian_line_breaks",            // 60
    "four_space_rule",                   // 61
    "gutenberg",                         // 62
    "ignore_line_breaks",                // 63
    "latex_macros",                      // 64
    "literate_haskell",                  // 65
    "mmd_link_attributes",               // 66
    "mmd_title_block",                   // 67
    "old_dashes",                        // 68
    "raw_markdown",                      // 69
    "rebase_relative_paths",             // 70
    "short_subsuperscripts",             // 71
    "shortcut_reference_links",          // 72
    "space_in_atx_header",               // 73
    "spaced_reference_links",            // 74
    "wikilinks_title_after_pipe",        // 75
    "wikilinks_title_before_pipe",       // 76
    "styles",                            // 77
    "native_numbering",                  // 78
    "empty_paragraphs",                  // 79
};

// One syntax extension, by bit number 0..79.
class Extension {
 public:
  // The enumerators have no explicit values, so each takes its position in the list. That position
  // must match the index in `kExtensionNames`, because `name()` uses it as the subscript: `Mark`
  // is 46 and entry 46 is "mark". An entry added or moved in one list alone would shift the names
  // of those after it.
  enum Id : std::uint8_t {
    Smart, Strikeout, Superscript, Subscript, PipeTables, Footnotes, TaskLists,
    AutolinkBareUris, TexMathDollars, FencedDivs, BracketedSpans, HardLineBreaks, RawHtml,
    HeaderAttributes, FencedCodeAttributes, InlineCodeAttributes, LinkAttributes, Attributes,
    DefinitionLists, GridTables, MultilineTables, SimpleTables, TableCaptions, LineBlocks,
    FancyLists, ExampleLists, Startnum, YamlMetadataBlock, RizoziTitleBlock, AutoIdentifiers,
    GfmAutoIdentifiers, AsciiIdentifiers, MmdHeaderIdentifiers, ImplicitHeaderReferences,
    ImplicitFigures, RawAttribute, InlineNotes, NativeDivs, NativeSpans, MarkdownInHtmlBlocks,
    MarkdownAttribute, RawTex, Citations, TableAttributes, BlankBeforeBlockquote,
    BlankBeforeHeader, Mark, Emoji, Alerts, TexMathSingleBackslash, TexMathDoubleBackslash,
    FencedCodeBlocks, BacktickCodeBlocks, TexMathGfm, EscapedLineBreaks, IntrawordUnderscores,
    ListsWithoutPrecedingBlankline, Abbreviations, AllSymbolsEscapable, AngleBracketsEscapable,
    EastAsianLineBreaks, FourSpaceRule, Gutenberg, IgnoreLineBreaks, LatexMacros,
    LiterateHaskell, MmdLinkAttributes, MmdTitleBlock, OldDashes, RawMarkdown,
    RebaseRelativePaths, ShortSubsuperscripts, ShortcutReferenceLinks, SpaceInAtxHeader,
    SpacedReferenceLinks, WikilinksTitleAfterPipe, WikilinksTitleBeforePipe, Styles,
    NativeNumbering, EmptyParagraphs,
  };
  // Written by hand rather than derived, so it has to change together with the table size and the
  // enumerators; valid bit numbers are 0 to `kCount` - 1.
  static constexpr int kCount = 80;

  // Being implicit, it lets a bare enumerator stand where an Extension is expected, as in
  // `set(Extension::Smart)` or a braced list of enumerators.
  constexpr Extension(Id id) : id_(id) {}  // NOLINT: implicit on purpose
  // Does no range check: the caller must pass a number below 80. `name()` would otherwise index
  // past the table, and from 128 up the set operations would index past their two words.
  static constexpr Extension from_bit(unsigned bit) { return Extension(static_cast<Id>(bit)); }

  // The extension whose name equals `name` byte for byte, or none.
  static std::optional<Extension> from_name(std::string_view name);

  // The unscoped enum converts to its number here, which the set splits into a word index and a
  // bit position.
  constexpr unsigned bit() const { return id_; }
  constexpr std::string_view name() const { return kExtensionNames[id_]; }
  constexpr bool operator==(const Extension&) const = default;

 private:
  Id id_;
};

// A set of extensions: two 64-bit words, bit n in word n / 64.
class Extensions {
 public:
  constexpr Extensions() = default;
  // Repeated entries are harmless, since setting a bit twice changes nothing, and an empty list
  // gives the same set as the default constructor.
  constexpr Extensions(std::initializer_list<Extension> list) {
    for (Extension e : list) set(e);
  }
  // Takes both words as they are, including bits 80 to 127 that belong to no extension; `is_empty`
  // and the comparison count those too. from_words(1, 1) holds bit 0, `Smart`, and bit 64,
  // `LatexMacros`.
  static constexpr Extensions from_words(std::uint64_t low, std::uint64_t high) {
    Extensions s;
    s.words_[0] = low;
    s.words_[1] = high;
    return s;
  }

  // Bit 75, `WikilinksTitleAfterPipe`, goes to word 1 at position 11, since 75 / 64 is 1 and 75 %
  // 64 is 11. The other bits of the word are kept.
  constexpr void set(Extension e) { words_[e.bit() / 64] |= mask(e); }
  // The inverted mask has a zero only at this extension's position, so clearing one that is absent
  // leaves the set unchanged.
  constexpr void clear(Extension e) { words_[e.bit() / 64] &= ~mask(e); }
  constexpr bool contains(Extension e) const { return (words_[e.bit() / 64] & mask(e)) != 0; }
  constexpr bool is_empty() const { return words_[0] == 0 && words_[1] == 0; }
  // `union` is a keyword, so the union operation is spelled `unite`.
  constexpr Extensions unite(Extensions other) const {
    // Builds a new set from the two words and changes neither operand.
    return from_words(words_[0] | other.words_[0], words_[1] | other.words_[1]);
  }
  // `i` must be 0 or 1 and is not checked. The two words passed back to `from_words` give an equal
  // set.
  constexpr std::uint64_t word(int i) const { return words_[i]; }

  // Compares both words in full, so two sets are equal only when all 128 bits agree.
  constexpr bool operator==(const Extensions&) const = default;

 private:
  // The 1 is made 64 bits wide before the shift, because a plain int could not reach the upper
  // positions of a word. The remainder keeps the shift at 63 or less; a shift by 64 would be
  // undefined, and bit 64 becomes position 0 of the second word.
  static constexpr std::uint64_t mask(Extension e) { return std::uint64_t{1} << (e.bit() % 64); }

  // Word 0 holds bits 0 to 63 and word 1 bits 64 to 127, of which the 80 extensions use only 64 to
  // 79. Starting at zero makes a default set empty.
  std::uint64_t words_[2] = {0, 0};
};

}  // namespace velto_core::extensions

namespace velto_core {
using extensions::Extension;
using extensions::Extensions;
}  // namespace velto_core
