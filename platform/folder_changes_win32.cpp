#include "platform/folder_changes.h"

#include <windows.h>

#include "platform/wide_path.h"

namespace platform {
namespace {

// The name as the program's other file calls take it: UTF-8, turned into the wide form
// only where a path meets the system.
std::string NameOf(const FILE_NOTIFY_INFORMATION& info) {
  return PathFromWide(std::wstring_view(info.FileName, info.FileNameLength / sizeof(wchar_t)));
}

// How often a watch that could not be renewed is tried again; meanwhile the caller is told
// that changes may have been missed, so it looks at the files itself at this pace.
constexpr DWORD kRenewRetryMs = 100;

}  // namespace

struct FolderChanges::System {
  HANDLE folder = INVALID_HANDLE_VALUE;
  HANDLE done = nullptr;
  OVERLAPPED overlapped{};
  alignas(DWORD) char buffer[16 * 1024];
  bool pending = false;
  int error = 0;

  // Asks for the next changes; the system collects them from now on.
  bool Ask() {
    overlapped = OVERLAPPED{};
    overlapped.hEvent = done;
    // The size and the time of the last write tell of a file written in place.
    pending = ReadDirectoryChangesW(
        folder, buffer, sizeof buffer, FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE,
        nullptr, &overlapped, nullptr);
    if (!pending) error = static_cast<int>(GetLastError());
    return pending;
  }
};

FolderChanges::FolderChanges(const std::string& folder) : system_(std::make_unique<System>()) {
  System& s = *system_;
  s.folder = CreateFileW(WidePath(folder).c_str(), FILE_LIST_DIRECTORY,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (s.folder == INVALID_HANDLE_VALUE) {
    s.error = static_cast<int>(GetLastError());
    return;
  }
  s.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (s.done == nullptr || !s.Ask()) {
    if (s.error == 0) s.error = static_cast<int>(GetLastError());
    CloseHandle(s.folder);
    s.folder = INVALID_HANDLE_VALUE;
  }
}

FolderChanges::~FolderChanges() {
  System& s = *system_;
  if (s.folder != INVALID_HANDLE_VALUE) {
    if (s.pending) {
      CancelIo(s.folder);
      DWORD ignored = 0;
      GetOverlappedResult(s.folder, &s.overlapped, &ignored, TRUE);
    }
    CloseHandle(s.folder);
  }
  if (s.done != nullptr) CloseHandle(s.done);
}

bool FolderChanges::Watching() const {
  return system_->folder != INVALID_HANDLE_VALUE;
}

int FolderChanges::Error() const {
  return system_->error;
}

std::vector<FolderChanges::Change> FolderChanges::Wait(uint32_t timeout_ms) {
  std::vector<Change> changes;
  System& s = *system_;
  if (s.folder == INVALID_HANDLE_VALUE) return changes;
  if (!s.pending && !s.Ask()) {
    // The last renewal failed (the folder removed, the system short of memory): returning at
    // once would have the caller ask again and again until its time-out, a spin.
    Sleep(timeout_ms < kRenewRetryMs ? timeout_ms : kRenewRetryMs);
    changes.push_back({Kind::Lost, ""});
    return changes;
  }
  if (WaitForSingleObject(s.done, timeout_ms) != WAIT_OBJECT_0) return changes;
  DWORD bytes = 0;
  const bool got = GetOverlappedResult(s.folder, &s.overlapped, &bytes, FALSE);
  s.pending = false;
  if (!got || bytes == 0) {
    // No room for what happened: the changes are gone.
    changes.push_back({Kind::Lost, ""});
  } else {
    for (DWORD at = 0;;) {
      const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(s.buffer + at);
      switch (info->Action) {
        case FILE_ACTION_ADDED:
        case FILE_ACTION_RENAMED_NEW_NAME:
          changes.push_back({Kind::Arrived, NameOf(*info)});
          break;
        case FILE_ACTION_REMOVED:
          changes.push_back({Kind::Deleted, NameOf(*info)});
          break;
        case FILE_ACTION_RENAMED_OLD_NAME:
          changes.push_back({Kind::Left, NameOf(*info)});
          break;
        case FILE_ACTION_MODIFIED:
          changes.push_back({Kind::Modified, NameOf(*info)});
          break;
        default:
          break;
      }
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
  ResetEvent(s.done);
  s.Ask();
  return changes;
}

}  // namespace platform
