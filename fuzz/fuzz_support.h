// What every fuzz target needs: a check that stops the run with a message the fuzzer keeps as a
// crash, and a fresh process state for each input, so that one input never changes how the next
// one runs and every file the code under test writes lands in one temporary folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/working_settings.h"
#include "platform/desk.h"
#include "platform/testing/temp_folder.h"

namespace fuzzing {

[[noreturn]] inline void FailCheck(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "FUZZ_CHECK failed: %s (%s:%d)\n", condition, file, line);
  std::abort();
}

}  // namespace fuzzing

// A property of the code under test that must hold for every input.
#define FUZZ_CHECK(condition) \
  ((condition) ? void() : fuzzing::FailCheck(#condition, __FILE__, __LINE__))

namespace fuzzing {

// One folder for the whole run, removed when the fuzzer ends normally.
inline const platform_testing::TempFolder& FuzzFolder() {
  static const platform_testing::TempFolder folder;
  return folder;
}

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// For the life of one input: the working settings at their defaults, the start directory and
// the data folder in the temporary folder (error log, status file, dumps), and a recording desk
// for the result list and the message boxes. Everything the input left in the folder goes.
class FreshProcessState {
 public:
  FreshProcessState() {
    ResetWorkingSettings();
    StartDirectory = PATH_data = FuzzFolder().Path();
  }
  ~FreshProcessState() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(FuzzFolder().Path(), ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
    ResetWorkingSettings();
    StartDirectory.clear();
  }
  FreshProcessState(const FreshProcessState&) = delete;
  FreshProcessState& operator=(const FreshProcessState&) = delete;

  platform::RecordingDesk& Desk() { return *desk_; }
  std::string File(const std::string& name) const { return FuzzFolder().File(name); }

 private:
  platform::ScopedRecordingDesk desk_;
};

}  // namespace fuzzing
