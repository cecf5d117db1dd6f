// The intermediate block record: the parts kept out of line (the record of
// the rarer kinds, and the tables within it) still copy and compare as fields.
#include <gtest/gtest.h>

#include <utility>

#include "velto-readers/src/commonmark/ir.hpp"

namespace {

namespace cm = velto_readers::commonmark;

TEST(CommonmarkIr, TablePartsCopyAndCompareAsFields) {
  cm::IrBlock plain;
  cm::IrBlock touched;
  (void)touched.rare->pipe_table->header.size();  // a mutable read creates the empty records
  EXPECT_EQ(plain, touched);
  EXPECT_TRUE(std::as_const(plain).rare->grid_table->body.empty());

  cm::IrBlock table;
  table.kind = cm::IrBlock::Kind::PipeTable;
  table.rare->pipe_table = cm::PipeTable{{}, {"a", "b"}, {{"1", "2"}}, {}, "caption"};
  cm::IrBlock copy = table;
  EXPECT_EQ(copy, table);
  copy.rare->pipe_table->rows[0][0] = "changed";
  EXPECT_NE(copy, table);
  EXPECT_EQ(table.rare->pipe_table->rows[0][0], "1");

  copy = table;
  EXPECT_EQ(copy, table);
  copy = plain;
  EXPECT_EQ(copy.rare->pipe_table->caption, std::nullopt);
}

}  // namespace
