#include "platform/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::optional<FileFacts> LookAtFile(const std::string& path, Links links) {
  struct stat st {};
  const int looked = links == Links::Follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  if (looked != 0) return std::nullopt;
  FileFacts facts;
  facts.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
               : S_ISDIR(st.st_mode) ? FileKind::Folder
                                     : FileKind::Other;
  facts.device = static_cast<std::uint64_t>(st.st_dev);
  facts.id = static_cast<std::uint64_t>(st.st_ino);
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.changed_ns =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return facts;
}

bool FileExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

bool RemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

// Making a file in a folder takes writing to it and searching it.
int FolderWriteProblem(const std::string& folder) {
  return access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

bool MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return true;
  const int error = errno;
  const std::optional<FileFacts> there = LookAtFile(path);
  errno = error;
  return error == EEXIST && there && there->kind == FileKind::Folder;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::size_t FileNameStart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::FILE* OpenFileStream(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

}  // namespace platform
