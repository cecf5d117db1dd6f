// The Markdown writer family: seven output dialects sharing one renderer,
// differing in their default extension set and the CommonMark-dialect flag.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "velto-core/src/interfaces.hpp"
#include "velto-writers/src/markdown/state.hpp"

namespace velto_writers::markdown {

// The body text of a document: the blocks, then the notes; no trailing
// newline.  An empty option set selects the dialect's defaults.
std::string render_dialect(const ast::Blocks& blocks, const velto_core::WriterOptions& options,
                           Dialect defaults);

// The same renderer with an explicit extension set, used as given.
std::string render_blocks(const ast::Blocks& blocks, Dialect dialect, std::size_t columns,
                          velto_core::WrapMode wrap);

// The answers every dialect shares.
class MarkdownFamilyWriter : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  velto_core::Result<std::optional<std::string>> title_block(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  bool body_ends_with_newline() const override { return true; }
  bool toc_link_anchors() const override { return toc_anchors_; }

 protected:
  MarkdownFamilyWriter(Dialect dialect, bool yaml_title_block, bool toc_anchors)
      : dialect_(dialect), yaml_title_block_(yaml_title_block), toc_anchors_(toc_anchors) {}

 private:
  Dialect dialect_;
  bool yaml_title_block_;
  bool toc_anchors_;
};

// Default extension sets of the seven names.
Dialect markdown_dialect();
Dialect gfm_dialect();
Dialect commonmark_x_dialect();
Dialect markdown_strict_dialect();
Dialect markdown_github_dialect();
Dialect markdown_phpextra_dialect();
Dialect markdown_mmd_dialect();

class MarkdownWriter final : public MarkdownFamilyWriter {
 public:
  MarkdownWriter() : MarkdownFamilyWriter(markdown_dialect(), true, true) {}
};
class GfmWriter final : public MarkdownFamilyWriter {
 public:
  GfmWriter() : MarkdownFamilyWriter(gfm_dialect(), true, false) {}
};
class CommonmarkXWriter final : public MarkdownFamilyWriter {
 public:
  CommonmarkXWriter() : MarkdownFamilyWriter(commonmark_x_dialect(), true, true) {}
};
class MarkdownStrictWriter final : public MarkdownFamilyWriter {
 public:
  MarkdownStrictWriter() : MarkdownFamilyWriter(markdown_strict_dialect(), false, false) {}
};
class MarkdownGithubWriter final : public MarkdownFamilyWriter {
 public:
  MarkdownGithubWriter() : MarkdownFamilyWriter(markdown_github_dialect(), false, false) {}
};
class MarkdownPhpextraWriter final : public MarkdownFamilyWriter {
 public:
  MarkdownPhpextraWriter() : MarkdownFamilyWriter(markdown_phpextra_dialect(), false, true) {}
};
class MarkdownMmdWriter final : public MarkdownFamilyWriter {
 public:
  MarkdownMmdWriter() : MarkdownFamilyWriter(markdown_mmd_dialect(), false, false) {}
};

}  // namespace velto_writers::markdown
