#include "app/request_client/request_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The writes a request causes, from its first line as Kalmira reads it, and what its final
// status must say: the table of the request-file documentation, one row each.
TEST(RequestShape, StatusWritesAndTheFinalOne) {
  struct Row {
    const char* request;
    std::vector<StatusPair> writes;  // in order; the last is final
    bool accepted;
  };
  const std::string long_r = "R" + std::string(100, '0');  // the long form: two commands
  const std::vector<Row> rows = {
      {"", {{-1, -1}}, false},
      {"\xEF\xBB\xBF", {{-1, -1}}, false},  // only a byte-order mark
      {"TERM2\r\n", {{1, 0}}, true},
      {"TERM 5 north\r\n", {{-1, 0}}, false},
      {"TERM1\r\nS\r\nY\r\n", {{1, 0}, {2, 117}}, true},
      {"TERM1\r\nS\r\n\r\nY", {{1, 0}, {1, 0}}, false},  // one of two acknowledged
      {"TERM3\r\nS\r\n", {{-1, 0}}, false},
      {"S\nY\n", {{2, 5}}, true},
      {"S\n", {{-1, -1}}, false},  // the selected terminal is not connected
      {"term1\r\nS\r\n", {{1, 0}}, false},  // no TERM line: two commands, one acknowledged
  };
  for (const Row& row : rows) {
    const RequestShape shape = ShapeOf(row.request);
    for (size_t i = 0; i < row.writes.size(); ++i) {
      EXPECT_EQ(IsFinalStatus(shape, static_cast<int>(i + 1), row.writes[i]),
                i + 1 == row.writes.size())
          << "\"" << row.request << "\" write " << i + 1;
    }
    EXPECT_EQ(AllAccepted(shape, row.writes.back()), row.accepted) << row.request;
  }
  // A long R line counts two; a line beginning with a NUL byte and an empty one none; a
  // repeated upload may count more.
  const RequestShape shape = ShapeOf("TERM1\n" + long_r + "\n\n" + std::string(1, '\0') + "S\nY\n");
  EXPECT_EQ(shape.acknowledgments, 3);
  EXPECT_TRUE(AllAccepted(shape, {4, 1}));
  EXPECT_FALSE(AllAccepted(shape, {2, 1}));
}

TEST(RequestShape, StatusLines) {
  StatusPair pair;
  EXPECT_TRUE(ParseStatusLine("-1,0\r\n", pair));
  EXPECT_EQ(pair.first, -1);
  EXPECT_EQ(pair.second, 0);
  EXPECT_TRUE(ParseStatusLine("12,345\r\n", pair));
  EXPECT_EQ(pair.second, 345);
  for (const char* bad : {"", "1,0", "1,0\n", "1;0\r\n", "1,\r\n", "a,0\r\n", "1,0 \r\n"}) {
    EXPECT_FALSE(ParseStatusLine(bad, pair)) << bad;
  }
}

}  // namespace
