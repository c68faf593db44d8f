#include "app/headless_desk.h"

#include <cstdio>
#include <ctime>

#include "config/texts.h"
#include "platform/cp1250.h"
#include "platform/process.h"
#include "status/status_files.h"

namespace {
constexpr int kReportPanel = 1;  // where every status report is shown
}  // namespace

std::string MessageLine(const std::string& caption, const std::string& text) {
  std::string line = platform::Cp1250ToUtf8(caption) + ": " + platform::Cp1250ToUtf8(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

void HeadlessDesk::ShowMessage(const std::string& text) {
  // ShowMessage boxes carry the application's title as their caption.
  MessageBox(CzechText(TextId::ApplicationTitle), text);
}

void HeadlessDesk::MessageBox(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s\n", MessageLine(caption, text).c_str());
  std::fflush(stderr);
}

void HeadlessDesk::ShowWarning(const std::string& line) {
  // A warning is a log line too: where the log is echoed to stderr, it is there already.
  if (ErrorLogEcho() == stderr) return;
  std::fprintf(stderr, "kalmira: %s\n", platform::Cp1250ToUtf8(line).c_str());
  std::fflush(stderr);
}

void HeadlessDesk::SetStatusPanel(int panel, const std::string& text) {
  if (panel != kReportPanel || text.empty()) return;
  const std::tm local = platform::LocalTime(std::time(nullptr));
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  last_report_ = std::string(stamp) + " " + platform::Cp1250ToUtf8(text);
}
