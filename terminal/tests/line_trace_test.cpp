// The trace's file: an earlier trace is kept as FILE.1 at the start, the file is rotated at its
// size with the older part kept as FILE.1 (one older file, so the trace stays bounded), and
// nothing is written while no trace runs.
#include "terminal/line_trace.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/temp_folder.h"

namespace {

TEST(LineTraceTest, AnEarlierTraceAndTheOlderPartAreKeptAsOneOlderFile) {
  platform_testing::TempFolder folder;
  const std::string path = folder.File("trace.txt");
  TraceNote("before any trace");  // nothing runs: nothing is written

  ASSERT_TRUE(StartLineTrace(path, 200, nullptr));
  EXPECT_TRUE(LineTraceRunning());
  TraceNote("first run");
  StopLineTrace();
  EXPECT_FALSE(LineTraceRunning());
  const std::string first = platform_testing::ReadWholeFile(path);
  EXPECT_NE(first.find("      note    first run\n"), std::string::npos) << first;
  EXPECT_EQ(first.find("before any trace"), std::string::npos);

  ASSERT_TRUE(StartLineTrace(path, 200, nullptr));
  EXPECT_EQ(platform_testing::ReadWholeFile(path + ".1"), first);
  for (int i = 0; i < 10; ++i) TraceNote("second run, note " + std::to_string(i));
  StopLineTrace();
  // Ten notes are more than 200 bytes: once written they went to the older file, and the
  // trace went on in a fresh one.
  const std::string older = platform_testing::ReadWholeFile(path + ".1");
  EXPECT_NE(older.find("second run, note 9\n"), std::string::npos) << older;
  EXPECT_EQ(older.find("first run"), std::string::npos) << older;
  EXPECT_EQ(platform_testing::ReadWholeFile(path), "");

  int error = 0;
  EXPECT_FALSE(StartLineTrace(folder.File("no/such/folder/trace.txt"), 200, &error));
  EXPECT_NE(error, 0);
  EXPECT_FALSE(LineTraceRunning());
}

}  // namespace
