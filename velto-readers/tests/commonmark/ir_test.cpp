// The intermediate block record: table parts kept out of line still copy and
// compare as fields.
#include <gtest/gtest.h>

#include <utility>

#include "velto-readers/src/commonmark/ir.hpp"

namespace {

namespace cm = velto_readers::commonmark;

TEST(CommonmarkIr, TablePartsCopyAndCompareAsFields) {
  cm::IrBlock plain;
  cm::IrBlock touched;
  (void)touched.pipe_table->header.size();  // a mutable read creates the empty record
  EXPECT_EQ(plain, touched);
  EXPECT_TRUE(std::as_const(plain).grid_table->body.empty());

  cm::IrBlock table;
  table.kind = cm::IrBlock::Kind::PipeTable;
  table.pipe_table = cm::PipeTable{{}, {"a", "b"}, {{"1", "2"}}, {}, "caption"};
  cm::IrBlock copy = table;
  EXPECT_EQ(copy, table);
  copy.pipe_table->rows[0][0] = "changed";
  EXPECT_NE(copy, table);
  EXPECT_EQ(table.pipe_table->rows[0][0], "1");

  copy = table;
  EXPECT_EQ(copy, table);
  copy = plain;
  EXPECT_EQ(copy.pipe_table->caption, std::nullopt);
}

}  // namespace
