/*
 * Decides between the program's own folder and the machine's folder, and sets work_folder to
 * match, so that the log and default data folder go with the settings. SystemPlaces asks the
 * system for its folders and ChooseSettingsFileIn applies the rule to them; the two public
 * choosers only join these, so the rule can also be run over other places.
 */
#include "app/settings_file_win32.h"

#include "platform/file_system.h"
#include "platform/process.h"

namespace {

// Makes C:/Program Files and c:\program files compare equal.
char Folded(char c) {
  if (c == '/') return '\\';
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A relative name (a bare "kalmira.ini" on the command line) is made whole, so the log and a
// default PATH_data saved in the settings name a real folder.
std::string WholeFolderOf(const std::string& file) {
  const std::string folder = platform::FolderOf(file);
  const std::string whole = platform::CanonicalPath(folder);
  // A folder that cannot be resolved is kept as it was given.
  return whole.empty() ? folder : whole;
}

}  // namespace

bool PathInsideFolder(const std::string& path, const std::string& folder) {
  size_t length = folder.size();
  while (length > 0 && (folder[length - 1] == '\\' || folder[length - 1] == '/')) --length;
  // A folder that is empty or only separators holds nothing; without this test it would match as a
  // prefix of any path.
  if (length == 0 || path.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (Folded(path[i]) != Folded(folder[i])) return false;
  }
  // The match must end at a separator: "C:\Program Files" has 16 characters, and in "C:\Program
  // Files (x86)" the next one is a space, so that folder is not inside it.
  return path.size() == length || path[length] == '\\' || path[length] == '/';
}

WindowsPlaces SystemPlaces() {
  WindowsPlaces places;
  for (const platform::SystemFolder folder :
       {platform::SystemFolder::ProgramFiles, platform::SystemFolder::ProgramFilesX86}) {
    std::string path = platform::SystemFolderPath(folder);
    if (!path.empty()) places.program_folders.push_back(std::move(path));
  }
  const std::string data = platform::SystemFolderPath(platform::SystemFolder::ProgramData);
  // Left empty when the system names no such folder; ChooseSettingsFileIn then stays beside the
  // program.
  if (!data.empty()) places.machine_folder = data + "\\Kalmira";
  return places;
}

SettingsFile ChooseSettingsFileIn(const WindowsPlaces& places,
                                  const std::string& named_on_command_line,
                                  const std::string& beside_program) {
  if (!named_on_command_line.empty()) {
    return {named_on_command_line, SettingsFile::Origin::CommandLine,
            WholeFolderOf(named_on_command_line)};
  }
  const std::string program_folder = platform::FolderOf(beside_program);
  // Either sign is enough: a folder that cannot be written, or one under the program folders,
  // which catches a user who may write there.
  bool installed = platform::FolderWriteProblem(program_folder) != 0;
  for (const std::string& folder : places.program_folders) {
    installed = installed || PathInsideFolder(program_folder, folder);
  }
  if (!installed || places.machine_folder.empty()) {
    return {beside_program, SettingsFile::Origin::BesideProgram, program_folder};
  }
  platform::MakeFolderForAllUsers(places.machine_folder);
  return {places.machine_folder + "\\kalmira.ini", SettingsFile::Origin::Machine,
          places.machine_folder};
}

SettingsFile ChooseSettingsFile(const std::string& named_on_command_line,
                                const std::string& beside_program) {
  return ChooseSettingsFileIn(SystemPlaces(), named_on_command_line, beside_program);
}

SettingsFile DefaultSettingsFile(const std::string& beside_program) {
  // The empty name skips the command line's branch.
  return ChooseSettingsFileIn(SystemPlaces(), "", beside_program);
}

std::string SettingsFileRequired(const std::string& path) {
  return "settings file " + path +
         " does not exist; without a window Kalmira does not run on the built-in defaults. "
         "Make it with kalmira.exe --ini " + path +
         " --set Pripojen1=1 ... (kalmira.exe --help names the settings), or as a copy of the "
         "kalmira.ini installed beside kalmira.exe";
}
