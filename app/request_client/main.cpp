// kalmira-request: hands one request file to a running Kalmira, waits for its final status and
// prints the output file's lines. The reference for an application that drives Kalmira.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/request_client/request_exchange.h"
#include "app/request_client/request_reason.h"
#include "app/request_client/request_timeout.h"
#include "app/service_folder.h"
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

// The exit codes are what a calling script acts on, and the usage text below states their meaning,
// so the two change together.
constexpr int kAllAcceptedExit = 0;
constexpr int kNotAcceptedExit = 1;
// Also returned when the request cannot be read or no data folder is known: in each of these cases
// nothing has yet been written for Kalmira.
constexpr int kUsageExit = 2;
constexpr int kTimedOutExit = 3;

// Goes to stderr after a bad command line and to stdout for --help, so a caller that captures
// stdout never takes it for output lines.
const char* const kUsage =
    "Usage: kalmira-request [--data DIR] [--ini FILE] [--timeout S] [--json] FILE|-\n"
    "\n"
    "Hands the request FILE (- reads it from stdin) to the Kalmira that serves the data folder,\n"
    "waits for its final status and prints the lines of the output file (UTF-8). The request\n"
    "is written under another name and renamed into place once no earlier request waits there.\n"
    "\n"
    "  --data DIR   the data folder; default: PATH_data of the settings file Kalmira uses, or,\n"
    "               when it is empty, the folder Kalmira runs in: /var/lib/kalmira/NAME for\n"
    "               /etc/kalmira/NAME.ini (the service kalmira@NAME), else give --data\n"
    "  --ini FILE   that settings file (default: the one kalmira itself would use); it also\n"
    "               names the request and output files (InSoubor, OutSoubor)\n"
    "  --timeout S  give up after S seconds; a request not yet taken is withdrawn. Default:\n"
    "               60 s, plus 10 s for each attempt (Rep_write) of each command, plus for\n"
    "               each attempt of a data command (P, S, Y) a full upload (Radku1 records)\n"
    "               at the line's speed (K_Baud1) with a quarter more\n"
    "  --json       print {\"status\":[a,b],\"accepted\":true|false,\"lines\":[...],\n"
    "               \"reason\":\"...\"} instead; on a time-out \"status\" is null and\n"
    "               \"timed_out\":true and \"request\" (\"withdrawn\", \"with Kalmira\" or\n"
    "               \"not handed over\") follow; on a failure \"failed\":true\n"
    "\n"
    "The reason (on stderr when not every command was accepted, and in --json) says which case\n"
    "it is: \"the request is empty\", \"T3 is not connected\", \"2 of 5 commands accepted\".\n"
    "Exit codes: 0 finished with every command accepted; 1 finished otherwise (refused, a\n"
    "terminal not connected, a command not accepted) or not handed over; 2 bad usage;\n"
    "3 no final status within the time-out.\n";

// The command line as given. An empty data or ini means the option was not used, and main then
// falls back on the settings file or its default.
struct Options {
  std::string data;
  std::string ini;
  double timeout_s = 0;  // 0: DefaultTimeoutS of the request
  bool json = false;
  std::string request;
  bool help = false;
};

// Walks the words once, left to right. On bad usage it returns nothing and leaves the message in
// `error`, which must be empty on entry because the loop also uses it as its failure flag. --help
// does not stop the walk: a bad word after it is still an error.
std::optional<Options> Parse(const std::vector<std::string>& words, std::string& error) {
  Options options;
  bool have_request = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Takes both spellings, "--data=DIR" and "--data DIR". No value means either that the word is
    // another option or that its value is missing; only `error` tells these apart. "--data=" gives
    // an empty string, which counts as not given.
    auto value = [&](const std::string& name) -> std::optional<std::string> {
      if (word.rfind(name + "=", 0) == 0) return word.substr(name.size() + 1);
      if (word != name) return std::nullopt;
      if (i + 1 >= words.size()) {
        error = name + " needs a value";
        return std::nullopt;
      }
      // Moves the loop on as well, so the value is not parsed as a word of its own. It is taken
      // whatever it looks like: "--data --json" makes "--json" the folder.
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
      // The whole word must be a number, so "10s" is refused. The negated comparison also refuses
      // NaN, which is not greater than 0, and the upper bound refuses infinity. That bound makes
      // at most 86,400,000 ms, which fits the 32-bit milliseconds of the exchange.
      if (timeout->empty() || *end != '\0' || !(options.timeout_s > 0) ||
          options.timeout_s > 86400) {
        error = "--timeout takes seconds, more than 0 and at most 86400";
        return std::nullopt;
      }
    } else if (!error.empty()) {
      // An option lacking its value matches none of the branches above. Stopping here keeps the
      // "needs a value" message, which the last branch would replace with "unexpected argument".
      return std::nullopt;
    } else if ((word.empty() || word[0] != '-' || word == "-") && !have_request) {
      // A lone "-" is a request although it starts with a dash. Only the first such word is taken;
      // a second one ends in the error below.
      options.request = word;
      have_request = true;
    } else {
      error = "unexpected argument " + word;
      return std::nullopt;
    }
    if (!error.empty()) return std::nullopt;
  }
  // Help alone is a complete command line, so it needs no request.
  if (!have_request && !options.help) {
    error = "no request file (FILE, or - for stdin)";
    return std::nullopt;
  }
  return options;
}

std::string JsonText(const std::string& utf8) {
  std::string text = "\"";
  for (const char c : utf8) {
    // Where char is signed, the bytes of an accented letter are negative and would pass for
    // control characters in the comparison below.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20) {
      // Six characters and the closing zero need seven bytes.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      text += escaped;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

// The document of --json: every end of an exchange gives one.
void PrintJson(const RequestOutcome& outcome, const std::string& reason) {
  std::string text = "{\"status\":";
  // Only a finished exchange has a status pair to show; after a time-out or a failure the field is
  // there but null.
  text += outcome.end == RequestOutcome::End::Finished
              ? "[" + std::to_string(outcome.status.first) + "," +
                    std::to_string(outcome.status.second) + "]"
              : "null";
  text += std::string(",\"accepted\":") + (outcome.all_accepted ? "true" : "false");
  text += ",\"lines\":[";
  for (size_t i = 0; i < outcome.output.size(); ++i) {
    if (i > 0) text += ",";
    // The output lines are CP1250 and JsonText expects UTF-8, so the conversion comes first.
    text += JsonText(platform::Cp1250ToUtf8(outcome.output[i]));
  }
  text += "],\"reason\":" + JsonText(reason);
  if (outcome.end == RequestOutcome::End::TimedOut) {
    // `left` is set for time-outs only, so it is read in this branch alone. "with Kalmira" means
    // the request may still run or has run, so sending it again could carry it out twice.
    const char* left = outcome.left == RequestOutcome::Left::Withdrawn     ? "withdrawn"
                       : outcome.left == RequestOutcome::Left::WithKalmira ? "with Kalmira"
                                                                           : "not handed over";
    text += std::string(",\"timed_out\":true,\"request\":\"") + left + "\"";
  } else if (outcome.end == RequestOutcome::End::Failed) {
    text += ",\"failed\":true";
  }
  std::printf("%s}\n", text.c_str());
}

// Why the request file could not be read, in English; the system's own reason as it gives it.
std::string WhyNotRead(const platform::SmallFile& read) {
  // There is no default case: a failure of the system's own leaves the switch and is told by its
  // error number below.
  switch (read.result) {
    case platform::FileRead::Ok:
      return "";
    case platform::FileRead::Missing:
      return "no such file";
    case platform::FileRead::NotRegular:
      return "not a regular file";
    case platform::FileRead::TooLarge:
      return "larger than " + std::to_string(kLargestCommandFile) + " bytes";
    case platform::FileRead::Failed:
      break;
  }
  return std::strerror(read.error);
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
  // Answered before any settings are read, so help works without a settings file.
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
  // folder, as for Kalmira; else it is Kalmira's start folder, which this program knows only
  // for a file of the system service (the folder the service runs in).
  StartDirectory = settings.work_folder;
  SettingsForm form;
  const CfgRecord record = LoadSettings(settings.path, form);
  DivertErrorLogTo(nullptr);

  RequestPlaces places;
  // The first folder that is not empty wins: --data, then PATH_data, then the work folder of the
  // chosen settings, then the service's folder. PATH_data is read only after the load above.
  places.data_folder = options->data.empty() ? platform::PathFromText(PATH_data) : options->data;
  if (places.data_folder.empty()) places.data_folder = settings.work_folder;
  // A file of the system service: the folder the service runs in.
  if (places.data_folder.empty()) places.data_folder = ServiceWorkFolder(settings.path);
  if (places.data_folder.empty()) {
    std::fprintf(stderr,
                 "kalmira-request: %s sets no PATH_data (Kalmira's start folder is its data "
                 "folder): give --data DIR\n",
                 settings.path.c_str());
    return kUsageExit;
  }
  // The file names come from the settings even when --data names another folder.
  places.request_name = platform::PathFromText(record.InSouborText());
  places.output_name = platform::PathFromText(record.OutSouborText());

  // A file that is really called "-" can still be given as "./-".
  const bool from_stdin = options->request == "-";
  // The request is read whole, within the size limit, before the exchange starts, so an unreadable
  // one leaves the data folder untouched.
  const platform::SmallFile read =
      from_stdin ? platform::ReadStandardInput(kLargestCommandFile)
                 : platform::ReadSmallRegularFile(options->request, kLargestCommandFile);
  if (read.result != platform::FileRead::Ok) {
    std::fprintf(stderr, "kalmira-request: cannot read %s: %s\n",
                 from_stdin ? "standard input" : options->request.c_str(),
                 WhyNotRead(read).c_str());
    return kUsageExit;
  }
  const std::string& request = read.bytes;

  // Without --timeout the time follows from the request and the line settings. The attempts are
  // Rep_write + 1, at most 9: a Rep_write of 2 gives 3, and one of 8 or more gives 9.
  const double timeout_s =
      options->timeout_s > 0
          ? options->timeout_s
          : DefaultTimeoutS(request, {std::min(record.Rep_write + 1, 9), DataBufferSize, BaudRate});
  // Blocks until the request ends, fails or runs out of time. The time spent waiting for an
  // earlier request counts too.
  const RequestOutcome outcome =
      ExchangeRequest(places, request, static_cast<uint32_t>(timeout_s * 1000));
  // A finished request with a reason of its own (its output file missing, say) says that one.
  const std::string reason = outcome.end == RequestOutcome::End::Finished && outcome.why.empty()
                                 ? FinalStatusReason(request, outcome.status)
                                 : outcome.why;
  // With --json every end prints one document. Without it stdout carries only the output lines of
  // a finished request and stays empty otherwise. The exit code and the reason on stderr are the
  // same either way.
  if (options->json) {
    PrintJson(outcome, reason);
  } else if (outcome.end == RequestOutcome::End::Finished) {
    for (const std::string& line : outcome.output) {
      std::printf("%s\n", platform::Cp1250ToUtf8(line).c_str());
    }
  }
  switch (outcome.end) {
    case RequestOutcome::End::Finished:
      // This is also false when the output file could not be read, so such a request ends with 1
      // whatever its status pair says.
      if (outcome.all_accepted) return kAllAcceptedExit;
      std::fprintf(stderr, "kalmira-request: finished with %d,%d: %s\n", outcome.status.first,
                   outcome.status.second, reason.c_str());
      return kNotAcceptedExit;
    case RequestOutcome::End::TimedOut:
      std::fprintf(stderr, "kalmira-request: %s\n", reason.c_str());
      // Covers a withdrawn request as well as one Kalmira still has; only the "request" field of
      // --json names which.
      return kTimedOutExit;
    case RequestOutcome::End::Failed:
      break;
  }
  // Reached only by a failed exchange. It shares exit code 1 with a refused request, and "failed"
  // in the JSON document tells them apart.
  std::fprintf(stderr, "kalmira-request: %s\n", reason.c_str());
  return kNotAcceptedExit;
}
