// The process's own matters, where each system has its own calls: the program file, where the
// user's settings live, the local time, and the priorities of the process and of a thread.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace platform {

// The program file's full path; empty when the system does not say.
std::string ProgramFilePath();

// The process's working folder, however long; empty when the system does not say.
std::string CurrentFolder();

// The command line's arguments after the program's name, as paths are held (on Windows from
// the wide command line: a --ini FILE in any language, whatever the ANSI code page).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The folder for this user's settings of the program, made when missing (Linux:
// $XDG_CONFIG_HOME/kalmira, else ~/.config/kalmira; Windows: %APPDATA%\kalmira).
std::string PerUserSettingsFolder();

#if defined(_WIN32)
// Windows: the system's own folders, found by the system's call (never by a name, which
// differs from one language of Windows to another). Empty when the system does not say.
enum class SystemFolder { ProgramData, ProgramFiles, ProgramFilesX86 };
std::string SystemFolderPath(SystemFolder folder);

// Windows: makes the folder for every user of the machine to write in (full control for the
// system and the administrators), inherited by all that is made in it, so that the service
// and the operator's program can both change the files either of them made. An existing
// folder is left as it is. True when the folder exists now.
bool MakeFolderForAllUsers(const std::string& path);
#endif

// The local time of `when`, from the system's time zone.
std::tm LocalTime(std::time_t when);

// The path with every link and "." or ".." resolved; empty when it names nothing.
std::string CanonicalPath(const std::string& path);

// The process runs at high priority while this lives, where the system allows it, and at the
// priority it had before afterwards; where the system refuses, it runs at the one it has.
class RaisedProcessPriority {
 public:
  explicit RaisedProcessPriority(bool wanted);
  ~RaisedProcessPriority();
  RaisedProcessPriority(const RaisedProcessPriority&) = delete;
  RaisedProcessPriority& operator=(const RaisedProcessPriority&) = delete;

  bool Raised() const { return raised_; }
  // Asked for and refused: the errno value of the system's answer (0 otherwise).
  int Refusal() const { return refusal_; }

 private:
  long previous_ = 0;
  bool raised_ = false;
  int refusal_ = 0;
};

// The calling thread one step below normal, below the main thread.
void LowerThisThreadPriority();

}  // namespace platform
