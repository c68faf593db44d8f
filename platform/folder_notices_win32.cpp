// Windows: a change notification on the folder, a handle the event wait waits on. It names no
// file, so every change of a name or of a write in the folder counts (the program's own output
// and status files among them: a look then finds no request, and costs a look). Wine gives it
// as well, from the Linux host's inotify.
#include <windows.h>

#include <cstring>

#include "platform/folder_notices.h"
#include "platform/wide_path.h"
#include "platform/win32_error.h"

namespace platform {
namespace {

HANDLE AsHandle(Descriptor d) {
  return reinterpret_cast<HANDLE>(d);
}

}  // namespace

FolderNotices::~FolderNotices() {
  Close();
}

void FolderNotices::Close() {
  if (descriptor_ >= 0) FindCloseChangeNotification(AsHandle(descriptor_));
  descriptor_ = -1;
}

bool FolderNotices::Watch(const std::string& folder, const std::string& name) {
  Close();
  name_ = name;
  failure_.clear();
  const HANDLE handle = FindFirstChangeNotificationW(
      WidePath(folder.empty() ? "." : folder).c_str(), FALSE,
      FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
  if (handle == INVALID_HANDLE_VALUE) {
    failure_ = std::strerror(ErrnoFromWin32(GetLastError()));
    return false;
  }
  descriptor_ = reinterpret_cast<Descriptor>(handle);
  return true;
}

bool FolderNotices::Take() {
  if (descriptor_ < 0) return false;
  if (WaitForSingleObject(AsHandle(descriptor_), 0) != WAIT_OBJECT_0) return false;
  // Asks for the next change; one the system cannot ask for any more (the folder is gone)
  // ends the watch instead of leaving a handle that stays signalled.
  if (!FindNextChangeNotification(AsHandle(descriptor_))) Close();
  return true;
}

}  // namespace platform
