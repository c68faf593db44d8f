#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/atomic_file.h"

namespace {

std::string MakeTempDir() {
  char pattern[] = "/tmp/kalmira-atomic-XXXXXX";
  return mkdtemp(pattern);
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int EntriesIn(const std::string& dir) {
  int count = 0;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') ++count;
  }
  closedir(d);
  return count;
}

TEST(AtomicFileTest, ReplacesTheWholeFileAndLeavesNoTemporary) {
  const std::string dir = MakeTempDir();
  const std::string path = dir + "/mavlon.sta";
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, "1,0\r\n"));
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, "3,0\r\n"));
  EXPECT_EQ(Slurp(path), "3,0\r\n");
  EXPECT_EQ(EntriesIn(dir), 1);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IRGRP, 0u);  // readable by the other application, not 0600
  std::system(("rm -rf " + dir).c_str());
}

TEST(AtomicFileTest, MissingFolderFailsWithoutHarm) {
  EXPECT_FALSE(platform::ReplaceFileAtomically("/nonexistent-folder/mavlon.sta", "1,0\r\n"));
}

TEST(AtomicFileTest, AReaderNeverSeesHalfAFile) {
  const std::string dir = MakeTempDir();
  const std::string path = dir + "/mavlon.sta";
  const std::string a(20000, 'a');
  const std::string b(30000, 'b');
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, a));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      std::string seen = Slurp(path);
      if (seen != a && seen != b) ++torn;
    }
  });
  for (int i = 0; i < 300; ++i) platform::ReplaceFileAtomically(path, i % 2 ? a : b);
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
