#include "status/status_files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "config/working_settings.h"
#include "platform/atomic_file.h"
#include "platform/cp1250.h"
#include "platform/desk.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace {

constexpr const char* kErrorLogName = "errorlog.txt";

std::atomic<std::FILE*> log_echo{nullptr};  // the watcher's thread logs too
std::atomic<bool> log_diverted{false};      // the echo instead of the file

std::string StatusLine(int32_t first, int32_t second) {
  char text[32];
  std::snprintf(text, sizeof text, "%d,%d", first, second);
  return text;
}

}  // namespace

std::string LogStamp(int day, int month, int year, int hour, int minute, int second) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d %02d:%02d:%02d", day, month, year, hour,
                minute, second);
  return stamp;
}

void EchoErrorLogTo(std::FILE* stream) {
  log_diverted = false;
  log_echo = stream;
}

void DivertErrorLogTo(std::FILE* stream) {
  log_diverted = stream != nullptr;
  log_echo = stream;
}

std::FILE* ErrorLogEcho() {
  return log_echo;
}

std::string ErrorLogPath() {
#if defined(_WIN32)
  return StartDirectory + "\\" + kErrorLogName;
#else
  return StartDirectory + "/" + kErrorLogName;
#endif
}

void WriteErrorLog(const std::string& message) {
  if (log_diverted) {
    if (std::FILE* stream = log_echo.load(); stream != nullptr) {
      std::fprintf(stream, "kalmira: %s\n", platform::Cp1250ToUtf8(message).c_str());
      std::fflush(stream);
    }
    return;
  }
  const std::string path = ErrorLogPath();

  const std::tm local = platform::LocalTime(std::time(nullptr));
  std::string line = LogStamp(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour,
                              local.tm_min, local.tm_sec);
  line += " - ";
  line += message;
  line += "\r\n";

  if (std::FILE* echo = log_echo.load(); echo != nullptr) {
    std::string shown = platform::Cp1250ToUtf8(line.substr(0, line.size() - 2));
    shown += '\n';
    std::fwrite(shown.data(), 1, shown.size(), echo);
    std::fflush(echo);
  }

  // One write of the whole line in append mode, so lines never interleave.
  std::FILE* log = platform::OpenFileStream(path, "ab");
  if (log == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), log);
  std::fclose(log);
}

void WarnOperator(const std::string& message) {
  WriteErrorLog(message);
  platform::CurrentDesk().ShowWarning(message);
}

bool WriteStatusFile(int32_t first, int32_t second) {
  const std::string path = DataFilePath(kStatusFileName);
  if (platform::ReplaceFileAtomically(path, StatusLine(first, second) + "\r\n")) return true;
  // The other application would go on reading an old status as this one: say why, and take
  // the old one away where that can be done (the output file of a failed batch goes too).
  WriteErrorLog(CannotWrite("Stavovy soubor", path, errno));
  platform::RemoveFile(path);
  return false;
}

std::string CannotWrite(const std::string& what, const std::string& path, int error) {
  return what + " nelze zapsat: " + platform::TextFromPath(path) + ": " + std::strerror(error);
}

namespace {
std::string last_reported;
}

std::string LastReportedStatus() {
  return last_reported;
}

int32_t ReportStatus(int32_t first, int32_t second) {
  const std::string text = StatusLine(first, second);
  last_reported = text;
  // The file first: whoever sees the log line or the panel and then reads the file must find
  // this pair there, not the one before it.
  WriteStatusFile(first, second);
  WriteErrorLog(text);
  platform::CurrentDesk().SetStatusPanel(1, text);
  return 0;
}
