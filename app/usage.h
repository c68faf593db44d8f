// The text of --help and of a wrong command line. The options are the same everywhere; what
// they find and how the program is stopped are each system's own (usage_posix.cpp,
// usage_win32.cpp).
#pragma once

#include <string>

// The parts of the usage text that differ from one system to another, as whole lines.
struct UsageNotes {
  const char* program;        // "kalmira", "kalmira.exe"
  const char* headless;       // the --headless option's lines after its first
  const char* ini;            // the --ini option's lines after its first
  const char* ports;          // the --set option's lines on the COMn keys of [Porty]
  const char* data_folder;    // the end of the --set option's line on the default data folder
  const char* service;        // the service's options, whole lines; "" where there are none
  const char* settings_file;  // the paragraph on the settings file without --ini
  const char* error_log;      // the closing paragraph: the error log and the rights needed
  const char* stop_running;   // how a running Kalmira is stopped, for the probe's refusal
};
const UsageNotes& SystemUsageNotes();

std::string UsageText();
