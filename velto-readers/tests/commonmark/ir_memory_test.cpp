#include "velto-readers/src/commonmark/ir_memory.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "velto-readers/src/commonmark/block/block.hpp"
#include "velto-readers/src/commonmark/ir.hpp"
#include "velto-readers/tests/commonmark/helpers.hpp"

namespace velto_readers::commonmark::ir_memory {
namespace {

std::size_t block_of(const void* p) { return reinterpret_cast<std::uintptr_t>(p) / Region::kBlock; }

bool resident(const void* p) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  unsigned char vec = 0;
  auto start = reinterpret_cast<std::uintptr_t>(p) / page * page;
  EXPECT_EQ(mincore(reinterpret_cast<void*>(start), page, &vec), 0);
  return (vec & 1) != 0;
}

TEST(IrMemory, RequestsStayInsideOneBlockAndFallBackPastTheRange) {
  Region region(1);  // a range of one block
  std::vector<void*> got;
  // 3000-byte requests do not divide a block: one would cross its end.
  for (;;) {
    void* p = region.allocate(3001);
    if (!p) break;
    ASSERT_TRUE(region.owns(p));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
    ASSERT_EQ(block_of(p), block_of(static_cast<char*>(p) + 3007));
    got.push_back(p);
  }
  EXPECT_EQ(got.size(), Region::kBlock / 3008);
  EXPECT_EQ(region.allocate(Region::kLargest + 1), nullptr);
  for (void* p : got) region.release(p, 3001);
  int local = 0;
  EXPECT_FALSE(region.owns(&local));
}

TEST(IrMemory, ABlockGoesBackOnceEverythingCarvedFromItIsReleased) {
  Region region(std::size_t{1} << 20);
  std::vector<char*> first;
  while (first.empty() || block_of(first.back()) == block_of(first.front()))
    first.push_back(static_cast<char*>(region.allocate(Region::kLargest)));
  char* next = first.back();  // the first request of the second block
  first.pop_back();
  for (char* p : first) p[0] = 1;
  next[0] = 1;
  ASSERT_TRUE(resident(first.front()));
  // The cursor is past the first block: its last release gives it back.
  for (std::size_t i = 1; i < first.size(); ++i) region.release(first[i], Region::kLargest);
  EXPECT_TRUE(resident(first.front()));
  region.release(first.front(), Region::kLargest);
  EXPECT_FALSE(resident(first.front()));
  // The block the cursor is in stays, however empty.
  region.release(next, Region::kLargest);
  EXPECT_TRUE(resident(next));
  char* after = static_cast<char*>(region.allocate(64));
  EXPECT_EQ(block_of(after), block_of(next));
  region.release(after, 64);
}

// Once the tree is built the region is sealed: it carves nothing more, and
// the block it carved last goes back as the others do, its pages never
// carved at once.
TEST(IrMemory, ASealedRegionGivesBackItsLastBlock) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  struct Case {
    const char* name;
    std::size_t requests;  // of 4 KiB, all in the first block
    bool released_before;  // every request released before the seal
  };
  for (const Case& c : {Case{"one request alive", 1, false}, Case{"many alive", 100, false},
                        Case{"all released", 100, true}}) {
    Region region(std::size_t{1} << 20);
    std::vector<char*> got;
    for (std::size_t i = 0; i < c.requests; ++i) {
      got.push_back(static_cast<char*>(region.allocate(4096)));
      got.back()[0] = 1;
    }
    char* const base = got.front();
    char* const past = got.back() + 4096;
    // A page past every request, touched (as a huge page faults all of them).
    char* const tail = base + Region::kBlock - page;
    ASSERT_EQ(block_of(tail), block_of(base)) << c.name;
    tail[0] = 1;
    if (c.released_before)
      for (char* p : got) region.release(p, 4096);
    region.seal();
    EXPECT_EQ(region.allocate(64), nullptr) << c.name;
    EXPECT_FALSE(resident(tail)) << c.name;
    EXPECT_EQ(resident(base), !c.released_before) << c.name;
    if (c.released_before) continue;
    EXPECT_TRUE(resident(past - 1)) << c.name;
    for (char* p : got) EXPECT_EQ(p[0], 1) << c.name;
    for (char* p : got) region.release(p, 4096);
    EXPECT_FALSE(resident(base)) << c.name;
  }
}

TEST(IrMemory, TheTreeUsesTheRegionOnlyInsideAScope) {
  Region region(std::size_t{1} << 20);
  IrBlocks outside(3);
  EXPECT_FALSE(region.owns(outside.data()));
  {
    Scope scope(region);
    IrBlocks inside(3);
    inside[0].text = std::string(200, 'x');
    *inside[1].rare = IrRare{};
    EXPECT_TRUE(region.owns(inside.data()));
    EXPECT_TRUE(region.owns(inside[0].text.data()));
    EXPECT_TRUE(region.owns(&*inside[1].rare));
    // A list made outside the scope goes back to the heap.
    outside.clear();
    outside.shrink_to_fit();
  }
  IrBlocks after(2);
  EXPECT_FALSE(region.owns(after.data()));
}

// A top-level fence in place keeps its info string in the block and no
// record out of line, which a document of code blocks would otherwise hold
// one of per block through the whole resolve.  A fence copied out of a
// container makes its attributes at once.
TEST(IrMemory, TopLevelFencesKeepNoRecordOutOfLine) {
  const velto_core::Extensions ext{velto_core::Extension::BacktickCodeBlocks,
                                   velto_core::Extension::FencedCodeBlocks,
                                   velto_core::Extension::FencedCodeAttributes};
  IrDocument ir = block::parse("``` hs\nx\n```\n\n~~~ {#i .c}\ny\n~~~\n\n```\nz\n```\n\n> ``` q\n> w\n",
                               ext, false);
  ASSERT_EQ(ir.blocks.size(), 4u);
  const std::vector<std::string> infos = {"hs", "{#i .c}", ""};
  for (std::size_t i = 0; i < infos.size(); ++i) {
    const IrBlock& b = ir.blocks[i];
    EXPECT_EQ(b.kind, IrBlock::Kind::CodeBlock) << i;
    EXPECT_EQ(b.code, IrBlock::Code::FencedSpan) << i;
    EXPECT_FALSE(b.rare) << i;
    EXPECT_EQ(std::string_view(b.text), infos[i]) << i;
  }
  const IrBlock& quoted = std::as_const(ir.blocks[3]).rare->blocks.at(0);
  EXPECT_EQ(quoted.code, IrBlock::Code::Text);
  EXPECT_EQ(std::as_const(quoted).rare->attr, velto_ast::ast::make_attr({}, {"q"}));
}

// A document of 256 KiB or more is read with its tree in a region: it must
// read as the same sections do one at a time, where the heap serves them.
TEST(IrMemory, ALargeDocumentReadsAsItsSectionsDo) {
  const std::string section =
      "Some *emphasis*, `code` and a [link](https://example.org \"title\") in a\n"
      "paragraph that runs over two lines with a long-wordwithoutanyspacesinit.\n\n"
      "- an item\n- another, with **strong** text\n\n"
      "> a quote\n> over two lines\n\n"
      "```sh\nmake && make install\n```\n\n"
      "    indented code\n\n"
      "<div>raw html</div>\n\n"
      "Closing paragraph.\n\n";
  std::string big;
  std::size_t count = 0;
  while (big.size() < (std::size_t{300} << 10)) {
    big += section;
    ++count;
  }
  velto_ast::ast::Blocks one = cm_test::read(section);
  velto_ast::ast::Blocks all = cm_test::read(big);
  ASSERT_EQ(all.size(), one.size() * count);
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = 0; j < one.size(); ++j)
      ASSERT_EQ(all[i * one.size() + j], one[j]) << "section " << i << ", block " << j;
}

}  // namespace
}  // namespace velto_readers::commonmark::ir_memory
