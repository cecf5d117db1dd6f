// The inline parser: one left-to-right pass over a block's text into a node
// list, brackets resolved at their "]", emphasis paired at the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-readers/src/commonmark/attr.hpp"
#include "velto-readers/src/commonmark/autolink.hpp"
#include "velto-readers/src/commonmark/inline.hpp"
#include "velto-readers/src/commonmark/inline/cite_cache.hpp"

#include "velto-readers/src/commonmark/inline/tex.hpp"
#include "velto-readers/src/commonmark/ir.hpp"
#include "velto-readers/src/commonmark/scan_inline.hpp"
#include "velto-readers/src/inline_scan.hpp"

namespace velto_readers::commonmark::inline_ {

using LinkDefs = std::map<std::string, LinkDef>;

// What resolution shares with every inline parse of one document phase.
// The pointed-to values outlive the parses; the counter and the allowance
// are written through by nested parses too.
struct InlineCtx {
  const std::set<std::string>* note_labels = nullptr;
  const std::map<std::string, velto_ast::ast::Blocks>* notes = nullptr;
  const std::map<std::string, std::int32_t>* example_labels = nullptr;
  std::int32_t* cite_counter = nullptr;
  std::size_t* step_budget = nullptr;
  bool in_note = false;
  bool greedy = false;
  // Runs of text become one `Str` each, words and single spaces together
  // (see `Document::text_runs`); set for paragraph and heading text only.
  bool text_runs = false;
  // Set when a note's text refers to a note (with `in_note`).
  bool* note_in_note = nullptr;
};

// `scratch`, when given, lends the parse its node list and takes it back
// emptied, so that a caller parsing many texts reuses its room.
velto_ast::ast::Inlines parse_inlines(std::string_view text, const LinkDefs& defs, const InlineCtx& ctx,
                                      velto_core::Extensions extensions, Nodes* scratch = nullptr);
// The same with a citation cache the caller keeps across several parses of
// slices of the cache's text.
velto_ast::ast::Inlines parse_inlines_shared(std::string_view text, const LinkDefs& defs, const InlineCtx& ctx,
                                             velto_core::Extensions extensions, cite_cache::CiteCache& cite_cache,
                                             Nodes* scratch = nullptr);

// A metadata value's text, with a context and definitions of its own.
velto_ast::ast::Inlines parse_meta_inlines(std::string_view text, velto_core::Extensions extensions,
                                           bool greedy);

class InlineParser {
 public:
  // `level` counts the inline notes and citation affixes this parse is
  // nested in.
  InlineParser(std::string_view text, const LinkDefs& defs, const InlineCtx& ctx,
               velto_core::Extensions extensions, std::uint32_t level, cite_cache::CiteCache& cite_cache,
               Nodes* scratch = nullptr);

  velto_ast::ast::Inlines run();
  // The deepest wrapper the last `run` built at its top level.
  std::uint32_t depth() const { return depth_; }

 private:
  friend bool try_raw_tex_environment(InlineParser& p, std::size_t after);
  friend bool try_raw_tex_command(InlineParser& p);
  friend bool try_short_script(InlineParser& p, char marker);
  friend bool scan_backslash_math(InlineParser& p, std::size_t backslashes);

  bool has(velto_core::Extension e) const { return extensions_.contains(e); }
  // The inlines of the node list, emphasis paired.
  velto_ast::ast::Inlines pair_and_collapse();
  void literal(char c);
  void open_bracket(bool image);
  void delimiter_run(char c);
  // Whether `pos_` lies inside a bare URL of the text as written (CommonMark
  // mode), where emphasis marks are part of the URL.
  bool in_bare_url();
  // At a "_" run that is no part of a bare URL: see the definition.
  void refuse_url_cut_at_run();
  void dispatch(char c);
  void dollar_math();
  void entity();
  void smart_run(char c);
  void emoji();
  void angle();
  void example_reference();
  bool author_in_text();
  void backslash();
  void caret();
  void code_span();
  std::optional<std::size_t> note_close(std::size_t open);
  void push_inline(velto_ast::ast::Inline in, std::uint32_t depth = 0);

  // Bracket resolution (links.cpp).
  void close_bracket();
  bool try_footnote(std::size_t opener);
  bool finish_link(std::size_t opener, velto_ast::ast::Target target, std::size_t end);
  bool build_span(std::size_t opener);
  std::optional<std::pair<velto_ast::ast::Attr, std::size_t>> scan_attr_block();
  // The nodes after `opener`, emphasis paired, as inlines; the opener and
  // everything after it leave the node list.
  velto_ast::ast::Inlines collapse_content(std::size_t opener);
  std::optional<std::uint32_t> content_depth(std::size_t opener);
  void literalize_bracket(std::size_t index);
  void mark_bracketed(std::size_t outermost);
  void drop_brackets_from(std::size_t opener);
  bool try_citation(std::size_t opener);
  bool has_at_sign(std::size_t from, std::size_t to);
  std::optional<velto_ast::ast::Inlines> parse_affix(std::string_view text, std::uint32_t& depth);
  void emit_citation(std::size_t opener, bool image, std::vector<velto_ast::ast::Citation> citations,
                     velto_ast::ast::Inlines inlines, std::uint32_t depth);

  // Every run of backticks of the text as (length, start), sorted, made at
  // the first code span.
  std::optional<std::vector<std::pair<std::size_t, std::size_t>>> code_runs_;
  Nodes nodes_;
  Nodes* scratch_ = nullptr;  // where `nodes_` came from and goes back to
  std::vector<std::size_t> brackets_;
  // Bytes of 0x80 and above are never special: the whole range is there
  // so that a byte is tested by one load.  A constant table, one per
  // combination of the extensions that add special bytes.
  const std::array<bool, 256>& special_;
  InlineCtx ctx_;
  std::string_view text_;
  const LinkDefs& defs_;
  cite_cache::CiteCache& cite_cache_;
  std::size_t pos_ = 0;
  velto_core::Extensions extensions_;
  std::uint32_t level_ = 0;
  std::uint32_t depth_ = 0;
  // Some backslash escape or character reference was kept apart for the
  // bare-URL pass.
  bool pieces_apart_ = false;
  // The bare URL at or after the last delimiter run asked about: it spans
  // [url_from_, url_to_).  The search resumes at `url_to_`, or after a
  // construct that cut into the URL; what it may still read is
  // `url_budget_` (npos: not yet set).
  std::size_t url_from_ = 0;
  std::size_t url_to_ = 0;
  std::size_t url_budget_ = std::string_view::npos;
  bool url_none_after_ = false;
  // The run of host characters before the last "_" run asked about: it
  // spans [from, to), `to` being where that run starts (npos: none asked
  // about yet), was searched for "www." up to `searched`, and holds the
  // URL starting at `url` (npos: none found yet).
  struct HostRun {
    std::size_t from = 0;
    std::size_t to = std::string_view::npos;
    std::size_t searched = 0;
    std::size_t url = std::string_view::npos;
  };
  HostRun host_;
  // What the hosts of bare URLs looked at in the text showed.
  autolink::HostMemo host_memo_;
  // Where the last construct read as a whole (an element, not text or a
  // delimiter) ended.
  std::size_t construct_end_ = 0;

  // What the scans of constructs left open have learnt, so that no opener
  // rescans what an earlier one found to fail.  Most texts (a heading, a
  // paragraph of words) never need any of it, so it is made at its first
  // use rather than set up with every parse.
  struct Memos {
    explicit Memos(std::size_t text_size);
    // Bytes the brace and bracket scans of raw TeX may still examine.
    std::size_t group_budget = 0;
    LazyLast last_brace;
    LazyLast last_bracket;
    std::map<std::string, std::optional<std::size_t>, std::less<>> env_ends;
    std::optional<MarkerIndex> markers;
    // Per backslash-math form: bodies starting here or later have no closer.
    std::array<std::size_t, 4> math_dead_from{};
    scan::HtmlScanMemo html;
    // What failed link targets, attribute blocks and dollar math taught.
    scan::LinkScanMemo link;
    attr::AttrScanMemo attr;
    velto_readers::inline_scan::DollarMemo dollar;
    // The "]" matching each "[" of the text, for inline notes; built on the
    // first "^[" so that repeated unclosed notes stay linear.
    std::optional<std::vector<std::size_t>> bracket_match;
    // Inline notes starting before this position stay literal: an enclosing
    // note was already found too deep.
    std::size_t notes_off_before = 0;
    // Bytes of bracket content this parse may still scan for citation
    // groups that turn out to be none (such scans are not charged to the
    // shared allowance); keeps many nested brackets holding "@" linear.
    std::size_t cite_scan_budget = 0;
    // The last "@" before `at_sign_upto`, searched for backwards once per
    // stretch: bracket contents end ever further on but may start anywhere,
    // so nested brackets do not search their content again at each "]".
    std::size_t at_sign_upto = 0;
    std::size_t last_at_sign = std::string_view::npos;
  };
  Memos& memos() {
    if (!memos_) memos_.emplace(text_.size());
    return *memos_;
  }
  std::optional<Memos> memos_;
};

}  // namespace velto_readers::commonmark::inline_
