// What a power cut may leave of the files the program keeps: a write the system has only in
// its memory is lost with it, and a rename or a removal is on the disk only once the folder
// that holds the name is. These calls return once their change is on the disk.
//
// Every step that decides what a power cut leaves is told to the recorder a test may install
// (the order of the steps is the whole point, and a power cut cannot be made in a test).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class Existing { Replace, Keep };

// Moves `from` to `to` in the same folder and flushes the folder. A file at `to` is replaced,
// or with Existing::Keep left alone: false then, with errno EEXIST. A link is moved as itself.
bool MoveFileDurably(const std::string& from, const std::string& to,
                     Existing existing = Existing::Replace);

// Removes a file (never a folder) and flushes the folder; errno says why not.
bool RemoveFileDurably(const std::string& path);

// Writes the folder's names to the disk (on Windows the file system keeps them with each
// change made with MOVEFILE_WRITE_THROUGH, and there is nothing to do).
bool FlushFolder(const std::string& folder);

// An existing file opened for appending. What is appended is the system's at once (a killed
// process loses none of it) and on the disk after Flush.
class AppendingFile {
 public:
  explicit AppendingFile(const std::string& path);
  ~AppendingFile();
  AppendingFile(const AppendingFile&) = delete;
  AppendingFile& operator=(const AppendingFile&) = delete;

  bool IsOpen() const { return handle_ != kClosed; }
  // True when all of `bytes` went to the file; errno says why not.
  bool Append(std::string_view bytes);
  bool Flush();
  void Close();

 private:
  // One write of the system's: how many bytes it took (0: the disk is full), -1 with errno.
  long WriteSome(std::string_view bytes);

  static constexpr std::intptr_t kClosed = -1;
  std::string path_;
  std::intptr_t handle_ = kClosed;
};

enum class DiskStep { FlushFile, Rename, FlushFolder, Remove };

// Tells every disk step to `recorder` for the life of the object (one at a time).
class ScopedDiskStepRecorder {
 public:
  using Recorder = std::function<void(DiskStep, const std::string& path)>;
  explicit ScopedDiskStepRecorder(Recorder recorder);
  ~ScopedDiskStepRecorder();
  ScopedDiskStepRecorder(const ScopedDiskStepRecorder&) = delete;
  ScopedDiskStepRecorder& operator=(const ScopedDiskStepRecorder&) = delete;
};

// For the system files of the platform: one step, told to the recorder if there is one.
void NoteDiskStep(DiskStep step, const std::string& path);

}  // namespace platform
