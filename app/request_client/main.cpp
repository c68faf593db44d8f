// kalmira-request: hands one request file to a running Kalmira, waits for its final status and
// prints the output file's lines. The reference for an application that drives Kalmira.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/request_client/request_exchange.h"
#include "app/settings_file.h"
#include "automation/command_file.h"
#include "config/working_settings.h"
#include "platform/cp1250.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/small_file.h"
#include "station/settings_store.h"
#include "status/status_files.h"

namespace {

constexpr int kAllAcceptedExit = 0;
constexpr int kNotAcceptedExit = 1;
constexpr int kUsageExit = 2;
constexpr int kTimedOutExit = 3;
constexpr double kDefaultTimeoutS = 120;

const char* const kUsage =
    "Usage: kalmira-request [--data DIR] [--ini FILE] [--timeout S] [--json] FILE|-\n"
    "\n"
    "Hands the request FILE (- reads it from stdin) to the Kalmira that serves the data folder,\n"
    "waits for its final status and prints the lines of the output file (UTF-8). The request\n"
    "is written under another name and renamed into place once no earlier request waits there.\n"
    "\n"
    "  --data DIR   the data folder; default: PATH_data of the settings file Kalmira uses\n"
    "  --ini FILE   that settings file (default: the one kalmira itself would use); it also\n"
    "               names the request and output files (InSoubor, OutSoubor)\n"
    "  --timeout S  give up after S seconds (default 120); a request not yet taken is withdrawn\n"
    "  --json       print {\"status\":[a,b],\"accepted\":true|false,\"lines\":[...]} instead\n"
    "\n"
    "Exit codes: 0 finished with every command accepted; 1 finished otherwise (refused, a\n"
    "terminal not connected, a command not accepted) or not handed over; 2 bad usage;\n"
    "3 no final status within the time-out.\n";

struct Options {
  std::string data;
  std::string ini;
  double timeout_s = kDefaultTimeoutS;
  bool json = false;
  std::string request;
  bool help = false;
};

std::optional<Options> Parse(const std::vector<std::string>& words, std::string& error) {
  Options options;
  bool have_request = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    auto value = [&](const std::string& name) -> std::optional<std::string> {
      if (word.rfind(name + "=", 0) == 0) return word.substr(name.size() + 1);
      if (word != name) return std::nullopt;
      if (i + 1 >= words.size()) {
        error = name + " needs a value";
        return std::nullopt;
      }
      return words[++i];
    };
    if (word == "-h" || word == "--help") {
      options.help = true;
    } else if (word == "--json") {
      options.json = true;
    } else if (auto data = value("--data")) {
      options.data = *data;
    } else if (auto ini = value("--ini")) {
      options.ini = *ini;
    } else if (auto timeout = value("--timeout")) {
      char* end = nullptr;
      options.timeout_s = std::strtod(timeout->c_str(), &end);
      if (timeout->empty() || *end != '\0' || !(options.timeout_s > 0) ||
          options.timeout_s > 86400) {
        error = "--timeout takes seconds, more than 0 and at most 86400";
        return std::nullopt;
      }
    } else if (!error.empty()) {
      return std::nullopt;
    } else if ((word.empty() || word[0] != '-' || word == "-") && !have_request) {
      options.request = word;
      have_request = true;
    } else {
      error = "unexpected argument " + word;
      return std::nullopt;
    }
    if (!error.empty()) return std::nullopt;
  }
  if (!have_request && !options.help) {
    error = "no request file (FILE, or - for stdin)";
    return std::nullopt;
  }
  return options;
}

std::string JsonText(const std::string& utf8) {
  std::string text = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      text += escaped;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

void Print(const RequestOutcome& outcome, bool json) {
  if (!json) {
    for (const std::string& line : outcome.output) {
      std::printf("%s\n", platform::Cp1250ToUtf8(line).c_str());
    }
    return;
  }
  std::string text = "{\"status\":[" + std::to_string(outcome.status.first) + "," +
                     std::to_string(outcome.status.second) + "],\"accepted\":" +
                     (outcome.all_accepted ? "true" : "false") + ",\"lines\":[";
  for (size_t i = 0; i < outcome.output.size(); ++i) {
    if (i > 0) text += ",";
    text += JsonText(platform::Cp1250ToUtf8(outcome.output[i]));
  }
  std::printf("%s]}\n", text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  // Every letter of a path, whatever the system's code page.
  const std::optional<Options> options = Parse(platform::CommandLineArguments(argc, argv), error);
  if (!options) {
    std::fprintf(stderr, "kalmira-request: %s\n%s", error.c_str(), kUsage);
    return kUsageExit;
  }
  if (options->help) {
    std::printf("%s", kUsage);
    return 0;
  }

  // The settings file kalmira itself would use: kalmira.ini beside this program's folder's
  // kalmira, or the choice it makes without one. Its load says what it corrects on stderr.
  const std::string beside =
      platform::FolderOf(SettingsFileBesideProgram(argv[0])) + "/kalmira.ini";
  const SettingsFile settings = ChooseSettingsFile(options->ini, beside);
  DivertErrorLogTo(stderr);
  // Where Kalmira has a folder of its own for its files (Windows), an empty PATH_data is that
  // folder, as for Kalmira; else it is Kalmira's start folder, which this program cannot know.
  StartDirectory = settings.work_folder;
  SettingsForm form;
  const CfgRecord record = LoadSettings(settings.path, form);
  DivertErrorLogTo(nullptr);

  RequestPlaces places;
  places.data_folder = options->data.empty() ? platform::PathFromText(PATH_data) : options->data;
  if (places.data_folder.empty()) places.data_folder = settings.work_folder;
  if (places.data_folder.empty()) {
    std::fprintf(stderr,
                 "kalmira-request: %s sets no PATH_data (Kalmira's start folder is its data "
                 "folder): give --data DIR\n",
                 settings.path.c_str());
    return kUsageExit;
  }
  places.request_name = platform::PathFromText(record.InSouborText());
  places.output_name = platform::PathFromText(record.OutSouborText());

  std::string request;
  if (options->request == "-") {
    request = platform::ReadStandardInput();
  } else {
    const platform::SmallFile read =
        platform::ReadSmallRegularFile(options->request, kLargestCommandFile);
    if (read.result != platform::FileRead::Ok) {
      std::fprintf(stderr, "kalmira-request: cannot read %s: %s\n", options->request.c_str(),
                   platform::DescribeFailedRead(read, kLargestCommandFile).c_str());
      return kUsageExit;
    }
    request = read.bytes;
  }

  const RequestOutcome outcome =
      ExchangeRequest(places, request, static_cast<uint32_t>(options->timeout_s * 1000));
  switch (outcome.end) {
    case RequestOutcome::End::Finished:
      Print(outcome, options->json);
      if (!outcome.all_accepted && !outcome.why.empty()) {
        std::fprintf(stderr, "kalmira-request: %s\n", outcome.why.c_str());
        return kNotAcceptedExit;
      }
      if (!outcome.all_accepted) {
        std::fprintf(stderr, "kalmira-request: finished with %d,%d: not every command accepted\n",
                     outcome.status.first, outcome.status.second);
        return kNotAcceptedExit;
      }
      return kAllAcceptedExit;
    case RequestOutcome::End::TimedOut:
      std::fprintf(stderr, "kalmira-request: %s\n", outcome.why.c_str());
      return kTimedOutExit;
    case RequestOutcome::End::Failed:
      break;
  }
  std::fprintf(stderr, "kalmira-request: %s\n", outcome.why.c_str());
  return kNotAcceptedExit;
}
