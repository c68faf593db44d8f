/*
 * Tests the data folder from the cheapest question to the last: whether it can be looked up, is a
 * folder and can be written; the first failure becomes one Czech line, which CheckDataFolder
 * passes to the operator.
 */
#include "station/data_folder_check.h"

#include <cerrno>
#include <cstring>

#include "config/texts.h"
#include "config/working_settings.h"
#include "platform/cp1250.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "status/status_files.h"

std::string DataFolderProblem(const std::string& folder) {
  // Converted before the lookup, so that nothing runs between a failed LookAtFile and the reading
  // of errno below.
  const std::string name = platform::TextFromPath(folder);
  // The system's reason as it words it (English on Linux).
  auto reason = [](int error) { return platform::Utf8ToCp1250(std::strerror(error)); };
  const std::optional<platform::FileFacts> facts = platform::LookAtFile(folder);
  if (!facts) {
    if (errno == ENOENT || errno == ENOTDIR) return CzechLine(TextId::DataFolderMissing, name);
    return CzechLine(TextId::DataFolderUnusable, name, reason(errno));
  }
  if (facts->kind != platform::FileKind::Folder) {
    return CzechLine(TextId::DataFolderNotAFolder, name);
  }
  // The error comes back as the return value here, not through errno; 0 means writable.
  if (const int error = platform::FolderWriteProblem(folder); error != 0) {
    return CzechLine(TextId::DataFolderReadOnly, name, reason(error));
  }
  return "";
}

bool CheckDataFolder(const std::string& path_data) {
  const std::string folder = path_data.empty() ? StartDirectory : platform::PathFromText(path_data);
  const std::string problem = DataFolderProblem(folder);
  if (problem.empty()) return true;
  WarnOperator(problem);
  return false;
}
