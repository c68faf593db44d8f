#include "station/data_folder_check.h"

#include <cerrno>
#include <cstring>

#include "config/working_settings.h"
#include "platform/cp1250.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "status/status_files.h"

std::string DataFolderProblem(const std::string& folder) {
  const std::optional<platform::FileFacts> facts = platform::LookAtFile(folder);
  if (!facts) {
    if (errno == ENOENT || errno == ENOTDIR)
      return "does not exist — create it or correct PATH_data";
    return std::string(std::strerror(errno)) + " — correct PATH_data";
  }
  if (facts->kind != platform::FileKind::Folder) return "is not a folder — correct PATH_data";
  if (const int error = platform::FolderWriteProblem(folder); error != 0) {
    return std::string("cannot be written (") + std::strerror(error) +
           ") — give the user write access or correct PATH_data";
  }
  return "";
}

bool CheckDataFolder(const std::string& path_data) {
  const std::string folder = path_data.empty() ? StartDirectory : platform::PathFromText(path_data);
  const std::string problem = DataFolderProblem(folder);
  if (problem.empty()) return true;
  WarnOperator(platform::Utf8ToCp1250("data folder ") + platform::TextFromPath(folder) + " " +
               platform::Utf8ToCp1250(problem));
  return false;
}
