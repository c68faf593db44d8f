#include "platform/process.h"

#include <windows.h>
#include <shellapi.h>

#include <sddl.h>
#include <shlobj.h>

#include <cstdlib>

#include "platform/file_system.h"
#include "platform/wide_path.h"
#include "platform/win32_error.h"

namespace platform {

std::string ProgramFilePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return PathFromWide(path);
    }
    path.resize(path.size() * 2);  // cut short: a longer path than MAX_PATH
  }
}

std::string CurrentFolder() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring folder(size, L'\0');
  const DWORD n = GetCurrentDirectoryW(size, folder.data());
  if (n == 0 || n >= size) return {};
  folder.resize(n);
  return PathFromWide(folder);
}

// The C runtime's argv is in the ANSI code page, where a letter it lacks is lost: the wide
// command line has every one.
std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(PathFromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::string PerUserSettingsFolder() {
  const wchar_t* roaming = _wgetenv(L"APPDATA");
  std::string folder = (roaming != nullptr ? PathFromWide(roaming) : std::string()) + "\\kalmira";
  MakeFolder(folder);
  return folder;
}

std::string SystemFolderPath(SystemFolder folder) {
  int id = CSIDL_COMMON_APPDATA;
  if (folder == SystemFolder::ProgramFiles) id = CSIDL_PROGRAM_FILES;
  if (folder == SystemFolder::ProgramFilesX86) id = CSIDL_PROGRAM_FILESX86;
  // SHGetFolderPath rather than SHGetKnownFolderPath: the same answer without ole32, which
  // the program loads only for its dialogs.
  wchar_t path[MAX_PATH];
  if (SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
  return PathFromWide(path);
}

bool MakeFolderForAllUsers(const std::string& path) {
  // Protected from the parent's entries (ProgramData lets users make files there but not
  // change one another's); SYSTEM and Administrators full control, Users modify, each for
  // the folder, its subfolders and its files.
  constexpr const char* kAccess = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kAccess, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return false;  // never a folder the other side could not write in
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const std::wstring wide = WidePath(path);
  const bool made = CreateDirectoryW(wide.c_str(), &attributes);
  const DWORD error = made ? 0 : GetLastError();
  // Set once more on the folder made: Wine keeps only what is set on an existing folder.
  if (made) {
    SetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                     descriptor);
  }
  LocalFree(descriptor);
  if (made) return true;
  const DWORD kind = GetFileAttributesW(wide.c_str());
  return error == ERROR_ALREADY_EXISTS && kind != INVALID_FILE_ATTRIBUTES &&
         (kind & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

// The full path of an existing file; links are not followed (the callers name devices and
// files, not junctions).
std::string CanonicalPath(const std::string& path) {
  wchar_t full[MAX_PATH];
  const DWORD n = GetFullPathNameW(WidePath(path).c_str(), MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) return {};
  const std::string canonical = PathFromWide(std::wstring_view(full, n));
  return FileExists(canonical) ? canonical : std::string();
}

RaisedProcessPriority::RaisedProcessPriority(bool wanted) {
  if (!wanted) return;
  previous_ = static_cast<long>(GetPriorityClass(GetCurrentProcess()));
  raised_ = previous_ != 0 && SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  if (!raised_) refusal_ = ErrnoFromWin32(GetLastError());
}

RaisedProcessPriority::~RaisedProcessPriority() {
  if (raised_) SetPriorityClass(GetCurrentProcess(), static_cast<DWORD>(previous_));
}

void LowerThisThreadPriority() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

}  // namespace platform
