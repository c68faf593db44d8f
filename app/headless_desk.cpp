#include "app/headless_desk.h"

#include <cstdio>

#include "platform/cp1250.h"

namespace {
// ShowMessage boxes carry the application's title as their caption.
constexpr const char* kApplicationTitle = "Kalmira - ver.5 (2016)";
}  // namespace

std::string MessageLine(const std::string& caption, const std::string& text) {
  std::string line = platform::Cp1250ToUtf8(caption) + ": " + platform::Cp1250ToUtf8(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

void HeadlessDesk::ShowMessage(const std::string& text) {
  MessageBox(kApplicationTitle, text);
}

void HeadlessDesk::MessageBox(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s\n", MessageLine(caption, text).c_str());
  std::fflush(stderr);
}

void HeadlessDesk::ShowWarning(const std::string& line) {
  std::fprintf(stderr, "kalmira: %s\n", platform::Cp1250ToUtf8(line).c_str());
  std::fflush(stderr);
}
