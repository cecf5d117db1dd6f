/*
 * Lays out a tree of names, text leaves, bracketed lists and parentheses as indented text of
 * limited width. Children enter the tree before their parent, because each node stores its
 * one-line width, summed from theirs at the moment it is added. Printing then walks down from the
 * root: a node whose stored width still fits goes out flat, and a larger one is broken by the rule
 * for its kind. The atom functions spell strings and numbers so that they can serve as text
 * leaves.
 */
#include "velto-writers/src/native/layout.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-core/src/stack.hpp"

namespace velto_writers::native {

namespace budget = velto_core::budget;

// ---------------------------------------------------------------------------
// The tree.

DocId DocTree::add(Doc doc) {
  nodes_.push_back(doc);
  return nodes_.size() - 1;
}

// Keeps one node's children contiguous, so a node needs just an offset and a count. The offset
// stays valid when children_ grows, but ids must not point into children_ itself, as the insertion
// may reallocate it.
std::size_t DocTree::store_children(std::span<const DocId> ids) {
  const std::size_t first = children_.size();
  children_.insert(children_.end(), ids.begin(), ids.end());
  return first;
}

// Keeps just the pointer, so the characters must outlive the tree. No terminator is needed,
// because the size is stored as well.
DocId DocTree::word(std::string_view word) {
  Doc d;
  d.kind = DocKind::Text;
  d.static_text = word.data();
  d.text_size = word.size();
  d.width = word.size();
  return add(d);
}

DocId DocTree::text(std::string_view text) {
  Doc d;
  d.kind = DocKind::Text;
  d.text_begin = pool_.size();
  d.text_size = text.size();
  // Atoms are ASCII, so bytes are characters.
  d.width = text.size();
  pool_.append(text);
  return add(d);
}

DocId DocTree::cons(std::string_view name, std::span<const DocId> args) {
  Doc d;
  d.kind = DocKind::Cons;
  d.static_text = name.data();
  d.text_size = name.size();
  d.width = name.size();
  // One space precedes each argument: a 4-character name with arguments of widths 2 and 3 gives 4
  // + 3 + 4 = 11.
  for (DocId a : args) d.width += 1 + nodes_[a].width;
  d.first_child = store_children(args);
  d.child_count = static_cast<std::uint32_t>(args.size());
  return add(d);
}

DocId DocTree::bracketed(char open, char close, std::span<const DocId> items) {
  Doc d;
  d.kind = DocKind::Bracketed;
  d.open = open;
  d.close = close;
  if (items.empty()) {
    d.width = 2;
  } else {
    // Two brackets, a space inside each and " , " between items: 2 + 2 + 3(n - 1) = 3n + 1. Two
    // items of width 1 give 9, as in "[ a , b ]".
    d.width = 3 * items.size() + 1;
    for (DocId i : items) d.width += nodes_[i].width;
  }
  d.first_child = store_children(items);
  d.child_count = static_cast<std::uint32_t>(items.size());
  return add(d);
}

// Turns the pending items from index mark onward into a list and drops them, leaving those of
// enclosing lists below mark. Inner lists must therefore be taken before outer ones. The ids are
// copied into children_ before the resize discards them.
DocId DocTree::take_bracketed(char open, char close, std::size_t mark) {
  const DocId id = bracketed(open, close, std::span<const DocId>(pending_).subspan(mark));
  pending_.resize(mark);
  return id;
}

DocId DocTree::parens(DocId inner) {
  Doc d;
  d.kind = DocKind::Parens;
  d.width = nodes_[inner].width + 2;
  const DocId one[] = {inner};
  d.first_child = store_children(one);
  d.child_count = 1;
  return add(d);
}

std::string_view DocTree::text_of(const Doc& doc) const {
  if (doc.static_text) return {doc.static_text, doc.text_size};
  return std::string_view(pool_).substr(doc.text_begin, doc.text_size);
}

// ---------------------------------------------------------------------------
// Atoms.

std::string text_atom(std::string_view text) {
  static constexpr std::array<std::string_view, 32> kControlNames = {
      "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",   "b",   "t",  "n",
      "v",   "f",   "r",   "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
      "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
  };
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  bool numeric = false;    // the character before was a decimal escape
  bool shift_out = false;  // the character before was U+000E
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, len] = velto_ast::unicode::decode(text, i);
    i += len;
    // An escape must not absorb the character after it. U+00E9 followed by "1" becomes \233\&1,
    // since \2331 would read as one number; U+000E followed by "H" becomes \SO\&H, since \SOH
    // names U+0001. The flags cover one following character, so they are tested before being
    // cleared.
    if ((numeric && c >= '0' && c <= '9') || (shift_out && c == 'H')) out += "\\&";
    numeric = false;
    shift_out = false;
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == 0x7F) {
      out += "\\DEL";
    } else if (c < 0x20) {
      out += '\\';
      out += kControlNames[c];
      shift_out = c == 0x0E;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '\\';
      out += std::to_string(static_cast<std::uint32_t>(c));
      numeric = true;
    }
  }
  out += '"';
  return out;
}

// The parentheses keep a negative number together as a single argument when it follows a name: -5
// gives (-5).
std::string integer(std::int64_t n) {
  if (n < 0) return "(" + std::to_string(n) + ")";
  return std::to_string(n);
}

std::string show_double(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
  // The shortest round-trip scientific form: "1.2345678e+07", "5e-02".
  std::array<char, 64> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(x),
                                 std::chars_format::scientific);
  const std::string_view sci(buf.data(), res.ptr - buf.data());
  const std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at))
    if (c != '.') digits += c;
  int exponent = 0;
  // from_chars rejects a leading plus sign but accepts a minus, so only the plus is skipped.
  std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);

  // signbit also catches negative zero, which a comparison with 0 would miss; it comes out as
  // -0.0.
  std::string out = std::signbit(x) ? "-" : "";
  // Exponents 0 to 6 give plain decimals. 1234.5 has digits 12345 and exponent 3, so the point
  // goes after 4 digits; 1200 has digits 12, padded to 1200 and ended with .0.
  if (exponent >= 0 && exponent <= 6) {
    const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() > whole) {
      out += digits.substr(0, whole);
      out += '.';
      out += digits.substr(whole);
    } else {
      out += digits;
      out.append(whole - digits.size(), '0');
      out += ".0";
    }
  } else if (exponent == -1) {
    out += "0.";
    out += digits;
  } else {
    // At least one digit follows the point: 0.05 gives 5.0e-2 and 12345678 gives 1.2345678e7.
    out += digits[0];
    out += '.';
    out += digits.size() > 1 ? std::string_view(digits).substr(1) : std::string_view("0");
    out += 'e';
    out += std::to_string(exponent);
  }
  return out;
}

// ---------------------------------------------------------------------------
// The printer.

namespace {

constexpr std::uint64_t kWidth = 72;
constexpr std::uint64_t kLineWidth = 60;

// Broken nodes nest as deep as the document; each level checks the stack.
constexpr std::size_t kRedZone = 256 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;

class Printer {
 public:
  explicit Printer(const DocTree& tree) : tree_(tree) {}

  // trailing is the number of columns that closing parentheses will still need on the node's last
  // line.
  void render(DocId id, std::uint64_t trailing) {
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { render_now(id, trailing); });
  }

  std::string take() { return std::move(out_); }

 private:
  // The whole line may reach 72 columns, its content after the indentation 60. At column 20 with
  // indentation 2, a width of 43 passes the first test (63) but fails the second (61). The
  // subtraction cannot wrap, since column_ never falls below indent_.
  bool fits(const Doc& d, std::uint64_t trailing) const {
    return column_ + d.width + trailing <= kWidth &&
           column_ - indent_ + d.width + trailing <= kLineWidth;
  }

  void write(std::string_view text, std::uint64_t width) {
    out_ += text;
    column_ += width;
  }
  void write(char c) {
    out_ += c;
    ++column_;
  }

  // A line break and `spaces` spaces, which start the next line's content.
  // The indentation is what can grow faster than the document, so it is
  // charged; past the budget nothing more is written.
  void line_break(std::uint64_t spaces) {
    // Charged before anything is appended, so a refused break leaves the output as it was. Callers
    // must test stopped_ afterwards and write nothing more.
    budget::charge(spaces);
    if (budget::exhausted()) {
      stopped_ = true;
      return;
    }
    out_ += '\n';
    out_.append(spaces, ' ');
    column_ = spaces;
    indent_ = spaces;
  }

  void render_now(DocId id, std::uint64_t trailing) {
    if (stopped_) return;
    const Doc& d = tree_.node(id);
    // These have no place to break, so they are written even when they exceed the limits.
    if (d.kind == DocKind::Text || (d.kind == DocKind::Cons && d.child_count == 0)) {
      write(tree_.text_of(d), d.text_size);
      return;
    }
    if (d.kind == DocKind::Bracketed && d.child_count == 0) {
      write(d.open);
      write(d.close);
      return;
    }
    if (fits(d, trailing)) {
      write_flat(id);
      return;
    }
    switch (d.kind) {
      case DocKind::Cons:
        render_cons_broken(d, trailing);
        return;
      case DocKind::Bracketed: {
        // Commas and the closing bracket line up under the opening one, with items 2 columns
        // further right. Items get a trailing of 0 because a line break follows each of them.
        const std::uint64_t start = column_;
        const auto items = tree_.children(d);
        write(d.open);
        write(' ');
        render(items[0], 0);
        for (std::size_t i = 1; i < items.size() && !stopped_; ++i) {
          line_break(start);
          if (stopped_) return;
          write(',');
          write(' ');
          render(items[i], 0);
        }
        if (stopped_) return;
        line_break(start);
        if (!stopped_) write(d.close);
        return;
      }
      case DocKind::Parens:
        write('(');
        // Reserves a column for the closing parenthesis, which follows the inner node's last
        // character directly.
        render(tree_.children(d)[0], trailing + 1);
        if (!stopped_) write(')');
        return;
      case DocKind::Text:
        return;
    }
  }

  // The name stays; the arguments move to the following lines, 2 columns
  // right of where the name began: all on one line when they fit there,
  // otherwise one per line.
  void render_cons_broken(const Doc& d, std::uint64_t trailing) {
    const std::uint64_t start = column_;
    write(tree_.text_of(d), d.text_size);
    const auto args = tree_.children(d);
    if (args.empty()) return;
    line_break(start + 2);
    if (stopped_) return;
    // Spaces between arguments, plus trailing, plus their widths. Widths 10, 20 and 25 with
    // trailing 1 give 2 + 1 + 55 = 58, which fits the content limit and, for start up to 12, the
    // line limit.
    std::uint64_t together = args.size() - 1 + trailing;
    for (DocId a : args) together += tree_.node(a).width;
    if (together <= kLineWidth && start + 2 + together <= kWidth) {
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) write(' ');
        write_flat(args[i]);
      }
      return;
    }
    for (std::size_t i = 0; i < args.size() && !stopped_; ++i) {
      if (i > 0) {
        line_break(start + 2);
        if (stopped_) return;
      }
      // Only the last argument shares its line with what follows the node.
      render(args[i], i + 1 == args.size() ? trailing : 0);
    }
  }

  // A node on one line.  Only nodes that fit come here, or arguments kept
  // together, so their depth is bounded by the line width.
  void write_flat(DocId id) {
    const Doc& d = tree_.node(id);
    const auto kids = tree_.children(d);
    switch (d.kind) {
      case DocKind::Text:
        write(tree_.text_of(d), d.text_size);
        return;
      case DocKind::Cons:
        write(tree_.text_of(d), d.text_size);
        for (DocId k : kids) {
          write(' ');
          write_flat(k);
        }
        return;
      case DocKind::Bracketed:
        write(d.open);
        if (!kids.empty()) {
          write(' ');
          for (std::size_t i = 0; i < kids.size(); ++i) {
            // The separators here must match the widths computed in cons, bracketed and parens, or
            // the fit tests would misjudge the line.
            if (i > 0) write(" , ", 3);
            write_flat(kids[i]);
          }
          write(' ');
        }
        write(d.close);
        return;
      case DocKind::Parens:
        write('(');
        write_flat(kids[0]);
        write(')');
        return;
    }
  }

  const DocTree& tree_;
  std::string out_;
  std::uint64_t column_ = 0;
  std::uint64_t indent_ = 0;
  // Never cleared once set, so the output ends just before the refused line break.
  bool stopped_ = false;
};

}  // namespace

// Adds no final newline. If the budget runs out, the result is the text written so far, possibly
// with brackets left open.
std::string print(const DocTree& tree, DocId root) {
  Printer printer(tree);
  printer.render(root, 0);
  return printer.take();
}

}  // namespace velto_writers::native
