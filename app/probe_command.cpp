/*
 * Loads the settings, turns the command line into a Plan of COM indices, baud rates and one
 * address range, then scans each planned line at each rate, one Finding per pair. The COM index
 * joins it all: configured terminals, devices and findings are matched by it. Hints are added
 * after the scans, then one printer writes the findings and the exit code is worked out. The desk
 * and the error log's target are process-wide and are put back on return; StartDirectory,
 * BINARY_output and the port devices stay as set here.
 */
#include "app/probe_command.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "app/headless_desk.h"
#include "app/kalmira_core.h"
#include "app/single_instance.h"
#include "app/usage.h"
#include "config/working_settings.h"
#include "platform/cp1250.h"
#include "platform/desk.h"
#include "serial/comm_port.h"
#include "serial/open_failure.h"
#include "station/line_probe.h"
#include "station/settings_store.h"
#include "station/terminal_table.h"
#include "status/status_files.h"

namespace {

// COM indices run from 0 to 31, shown to the operator as COM1 to COM32.
constexpr int kPorts = 32;

struct Plan {
  std::vector<int> ports;                 // COM indices, in the order asked
  std::map<int, std::string> devices;     // devices named on the command line, by COM index
  std::map<int, std::string> names;       // what the operator called each line
  std::vector<int> bauds;
  // The full range stands when --addresses is absent, as MakePlan then leaves both ends alone.
  int first = 1;
  int last = 255;
};

// The settings' terminals: for each COM index, the addresses of the connected terminals and
// their numbers (T1..T4).
using Configured = std::map<int, std::map<int, int>>;

// Port holds the zero-based COM index: a connected first terminal with Port 2 and Adr 5 gives
// configured[2][5] = 1, that is T1 on COM3. Two terminals with the same port and address share one
// entry, which keeps the later number.
Configured ConfiguredTerminals(const CfgRecord& cfg) {
  Configured configured;
  for (int k = 0; k < 4; ++k) {
    const auto i = static_cast<size_t>(k);
    if (cfg.Pripojen[i] != 0 && cfg.Port[i] < kPorts) configured[cfg.Port[i]][cfg.Adr[i]] = k + 1;
  }
  return configured;
}

// Accepts digits only, so signs, blanks and an empty text fail and leave value as it was. The
// limit of six digits keeps atoi clear of overflow.
bool ParseNumber(const std::string& text, int& value) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  value = std::atoi(text.c_str());
  return true;
}

// Reads the command line's part of the plan; an error's words, or empty.
std::string MakePlan(const ProbeOptions& options, const std::string& ini_path,
                     const Configured& configured, Plan& plan) {
  // The rates come from the same list the settings offer, so a rate added there is accepted here
  // and joins "all".
  std::vector<int> offered;
  for (const std::string& rate : SettingsListEntries().K_Baud1) offered.push_back(std::atoi(rate.c_str()));
  if (options.baud.empty()) {
    // BaudRate is a global, so the settings must be loaded before the plan is made.
    plan.bauds = {BaudRate};
  } else if (options.baud == "all") {
    plan.bauds = offered;
  } else {
    int rate = 0;
    if (!ParseNumber(options.baud, rate) ||
        std::find(offered.begin(), offered.end(), rate) == offered.end()) {
      return "--baud " + options.baud + ": not a rate the settings offer (1200, 2400, 4800, 9600, "
             "19200) nor all";
    }
    plan.bauds = {rate};
  }

  if (!options.addresses.empty()) {
    // Without a dash both ends are the same text, so "20" means 20-20. "5-" fails on its empty
    // second half, and "1-2-3" fails because "2-3" is not a number.
    const size_t dash = options.addresses.find('-');
    const std::string a = options.addresses.substr(0, dash);
    const std::string b = dash == std::string::npos ? a : options.addresses.substr(dash + 1);
    if (!ParseNumber(a, plan.first) || !ParseNumber(b, plan.last) || plan.first < 1 ||
        plan.last > 255 || plan.first > plan.last) {
      return "--addresses " + options.addresses + ": expected A-B with 1 <= A <= B <= 255";
    }
  }

  // Indices the settings use are taken from the start, so a device named on the command line
  // cannot be given one of them and be compared with another line's terminals.
  std::set<int> taken;
  for (const auto& [index, terminals] : configured) taken.insert(index);
  int spare = kPorts - 1;  // devices not named in the settings get COM indices from the top
  for (const std::string& word : options.lines) {
    int number = 0;
    int index = -1;
    // Only COM or com followed by something counts as a port name; any other word is looked up as
    // a device. COM3 becomes index 2.
    if (word.size() > 3 && (word.compare(0, 3, "COM") == 0 || word.compare(0, 3, "com") == 0)) {
      if (!ParseNumber(word.substr(3), number) || number < 1 || number > kPorts) {
        return word + ": expected COM1 to COM32, or a device";
      }
      index = number - 1;
    } else {
      // A device that some COM index already resolves to keeps that index, so the terminals
      // configured on it are compared with what answers.
      for (int i = 0; i < kPorts && index < 0; ++i) {
        if (ResolvePortDevice(i) == word) index = i;
      }
      if (index < 0) {
        // The search goes down past indices that are taken or already have a device. With 31 taken
        // and 30 resolving to a device, the new device gets 29. The index stays below zero once
        // the range is used up, which ends in the error.
        while (spare >= 0 && (taken.count(spare) != 0 || !ResolvePortDevice(spare).empty())) {
          --spare;
        }
        if (spare < 0) return word + ": no COM index left for it";
        index = spare--;
        plan.devices[index] = word;
      }
    }
    taken.insert(index);
    // A line asked for twice is probed once, at the place of its first mention.
    if (std::find(plan.ports.begin(), plan.ports.end(), index) == plan.ports.end()) {
      plan.ports.push_back(index);
      plan.names[index] = word;
    }
  }
  if (options.lines.empty()) {
    // The map is sorted, so the settings' lines are probed in rising COM order.
    for (const auto& [index, terminals] : configured) plan.ports.push_back(index);
  }
  // Reached only when no line was named and the settings connect no terminal, since the first word
  // named is put in the plan.
  if (plan.ports.empty()) {
    return "no line to probe: the settings (" + ini_path +
           ") connect no terminal; name a line (COMn or a device)";
  }
  return "";
}

// The operator's own word is shown only for a device that was given a spare index. A device found
// among the settings' ports is shown as its COM name, with index 0 as COM1.
std::string PortName(const Plan& plan, int index) {
  const auto named = plan.names.find(index);
  if (named != plan.names.end() && plan.devices.count(index) != 0) return named->second;
  return "COM" + std::to_string(index + 1);
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string ClockText(const ProbedTerminal& t) {
  if (!t.StatusRead || !t.Status.ClockValid) return "";
  // Six ints of up to 11 characters, five separators and the terminator need 72 bytes, so even
  // fields out of range are not cut.
  char text[80];
  const std::tm& c = t.Status.Clock;
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.tm_year + 1900,
                c.tm_mon + 1, c.tm_mday, c.tm_hour, c.tm_min, c.tm_sec);
  return text;
}

// One probed line at one baud, with what the settings say of it.
struct Finding {
  LineProbe probe;
  std::string port;
  std::string device;
  std::vector<int> missing;           // configured here, silent at this baud
  std::set<int> configured_here;      // the configured addresses of this line
  std::vector<std::string> hints;
};

// An unopened line gets only the advice on its open failure, as the other hints speak of what was
// heard on it.
void AddHints(Finding& f, const Configured& configured, int settings_baud) {
  if (!f.probe.Opened) {
    f.hints.push_back(OpenFailureAdvice(f.probe.OpenError));
    return;
  }
  if (const std::string hint = ProbeHint(f.probe); !hint.empty()) f.hints.push_back(hint);
  // With 9600 in the settings, answers from 3 and 7 at 4800 give "address 3, 7 answers at 4800
  // baud; the settings use 9600 (K_Baud1)".
  if (f.probe.Baud != settings_baud && !f.probe.Answered.empty()) {
    std::string addresses;
    for (const ProbedTerminal& t : f.probe.Answered) {
      addresses += (addresses.empty() ? "" : ", ") + std::to_string(t.Address);
    }
    f.hints.push_back("address " + addresses + " answers at " + std::to_string(f.probe.Baud) +
                      " baud; the settings use " + std::to_string(settings_baud) +
                      " (K_Baud1)");
  }
  const auto line = configured.find(f.probe.PortIndex);
  if (f.probe.Master && line != configured.end()) {
    for (int address : f.missing) {
      // at() relies on the missing addresses having been copied from this line's own entry in
      // configured.
      f.hints.push_back("TERM " + std::to_string(line->second.at(address)) + " (address " +
                        std::to_string(address) +
                        ") does not answer, yet Kalmira shows it MASTER: the beacon of the "
                        "MASTER on this line carries no address");
    }
  }
}

// Unopened lines are written too, with the same keys, so a reader finds one shape throughout.
// Commas go before each element but the first.
void PrintJson(std::FILE* out, const std::vector<Finding>& findings) {
  std::fprintf(out, "{\"lines\": [");
  for (size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    const LineProbe& p = f.probe;
    std::fprintf(out, "%s\n  {\"port\": %s, \"device\": %s, \"baud\": %d, \"opened\": %s, ",
                 i == 0 ? "" : ",", JsonString(f.port).c_str(), JsonString(f.device).c_str(),
                 p.Baud, p.Opened ? "true" : "false");
    std::fprintf(out, "\"master\": %s, \"answered\": [", p.Master ? "true" : "false");
    for (size_t j = 0; j < p.Answered.size(); ++j) {
      const ProbedTerminal& t = p.Answered[j];
      std::fprintf(out,
                   "%s{\"address\": %d, \"answer_ms\": %.1f, \"status_text\": %s, \"clock\": %s, ",
                   j == 0 ? "" : ", ", t.Address, t.AnswerMs,
                   JsonString(t.StatusRead ? platform::Cp1250ToUtf8(t.Status.Name) : "").c_str(),
                   JsonString(ClockText(t)).c_str());
      if (t.StatusRead && t.Status.ClockValid) {
        std::fprintf(out, "\"clock_drift_s\": %lld, ", t.ClockDriftS);
      } else {
        // Null keeps an unknown drift apart from 0, which would mean a clock that agrees.
        std::fprintf(out, "\"clock_drift_s\": null, ");
      }
      std::fprintf(out, "\"mode\": %s, \"persons\": %d, \"configured\": %s}",
                   t.StatusRead ? (t.Status.Master ? "\"MASTER\"" : "\"SLAVE\"") : "null",
                   t.StatusRead ? t.Status.Persons : 0,
                   f.configured_here.count(t.Address) != 0 ? "true" : "false");
    }
    std::fprintf(out, "], \"missing\": [");
    for (size_t j = 0; j < f.missing.size(); ++j) {
      std::fprintf(out, "%s%d", j == 0 ? "" : ", ", f.missing[j]);
    }
    std::fprintf(out,
                 "], \"stray_bytes\": %u, \"bad_answers\": %u, \"line_errors\": {\"framing\": %s, "
                 "\"parity\": %s, \"overrun\": %s, \"break\": %s}, \"hints\": [",
                 p.StrayBytes, p.BadAnswers, p.Errors.Framing ? "true" : "false",
                 p.Errors.Parity ? "true" : "false", p.Errors.Overrun ? "true" : "false",
                 p.Errors.Break ? "true" : "false");
    for (size_t j = 0; j < f.hints.size(); ++j) {
      std::fprintf(out, "%s%s", j == 0 ? "" : ", ", JsonString(f.hints[j]).c_str());
    }
    std::fprintf(out, "]}");
  }
  std::fprintf(out, "\n]}\n");
}

void PrintTable(std::FILE* out, const std::vector<Finding>& findings) {
  for (const Finding& f : findings) {
    const LineProbe& p = f.probe;
    std::fprintf(out, "%s (%s) at %d baud: ", f.port.c_str(), f.device.c_str(), p.Baud);
    if (!p.Opened) {
      std::fprintf(out, "not opened\n");
    } else {
      std::fprintf(out, "%s, %zu answered, %u stray bytes%s\n",
                   p.Master ? "MASTER beacon seen" : "no MASTER beacon", p.Answered.size(),
                   p.StrayBytes, p.Errors.Any() ? ", line errors" : "");
      if (!p.Answered.empty()) {
        // The heading and the rows below share their column widths; change them together.
        std::fprintf(out, "  %-7s %9s  %-10s %-6s %-16s %-19s %s\n", "address", "answer ms",
                     "configured", "mode", "status text", "clock", "drift s");
      }
      for (const ProbedTerminal& t : p.Answered) {
        const std::string drift =
            t.StatusRead && t.Status.ClockValid ? std::to_string(t.ClockDriftS) : "-";
        std::fprintf(out, "  %-7d %9.1f  %-10s %-6s %-16s %-19s %s\n", t.Address, t.AnswerMs,
                     f.configured_here.count(t.Address) != 0 ? "yes" : "NO",
                     t.StatusRead ? (t.Status.Master ? "MASTER" : "SLAVE") : "-",
                     t.StatusRead ? platform::Cp1250ToUtf8(t.Status.Name).c_str() : "-",
                     ClockText(t).empty() ? "-" : ClockText(t).c_str(), drift.c_str());
      }
      for (int address : f.missing) {
        std::fprintf(out, "  configured address %d: no answer\n", address);
      }
    }
    for (const std::string& hint : f.hints) std::fprintf(out, "  hint: %s\n", hint.c_str());
  }
}

// A running Kalmira holds the lines: said with how to stop it.
int RefuseBeside(std::FILE* err, const SingleInstance& program) {
  // A lock that could not be tried is told apart from one that is held, but both end with the same
  // exit code.
  if (program.Result() == SingleInstance::Outcome::Failed) {
    std::fprintf(err, "kalmira --probe: %s\n", program.Failure().c_str());
  } else {
    std::fprintf(err,
                 "kalmira --probe: a running Kalmira holds the lines (single-instance lock "
                 "\"%s\"); nothing was sent. Stop it first (%s), then probe again\n",
                 SingleInstance::LockName().c_str(), SystemUsageNotes().stop_running);
  }
  return kProbeLineNotOpened;
}

}  // namespace

int RunProbeCommand(const SettingsFile& file, const ProbeOptions& options, std::FILE* out,
                    std::FILE* err) {
  // Declared before restore, and so destroyed after it: the previous desk is back in use before
  // this one goes away.
  HeadlessDesk desk;
  platform::Desk* previous_desk = platform::UseDesk(&desk);
  // Nothing goes to errorlog.txt: what the settings' load would log is said on `err`.
  DivertErrorLogTo(err);
  // A destructor does this so that the early returns for usage errors and held locks restore the
  // state as well.
  struct Restore {
    platform::Desk* desk;
    ~Restore() {
      DivertErrorLogTo(nullptr);
      platform::UseDesk(desk);
    }
  } restore{previous_desk};

  StartDirectory = WorkFolderOf(file);
  SettingsForm form;
  const CfgRecord cfg = LoadSettings(file.path, form);
  ShowSettings(cfg, form);
  BINARY_output = false;  // the status read leaves no binarni.bin in the data folder
  UsePortDevicesOf(file.path);

  const Configured configured = ConfiguredTerminals(cfg);
  Plan plan;
  if (const std::string error = MakePlan(options, file.path, configured, plan); !error.empty()) {
    std::fprintf(err, "kalmira --probe: %s\n", error.c_str());
    return kProbeUsage;
  }
  // The second call adds the devices from the command line, which have their indices only once
  // MakePlan has run.
  UsePortDevicesOf(file.path, plan.devices);

  // The probe's lock is taken before the program's. A probe holds both, so in the other order a
  // second probe would be told that a running Kalmira holds the lines. Both are kept until this
  // function returns.
  SingleInstance probe_lock(SingleInstance::Kind::Probe);
  if (!probe_lock.Acquired()) {
    std::fprintf(err, "kalmira --probe: %s\n",
                 probe_lock.Result() == SingleInstance::Outcome::Failed
                     ? probe_lock.Failure().c_str()
                     : "another kalmira --probe is running; wait until it has ended");
    return kProbeLineNotOpened;
  }
  SingleInstance program_lock(SingleInstance::Kind::Program);
  if (!program_lock.Acquired()) return RefuseBeside(err, program_lock);

  std::vector<Finding> findings;
  bool not_opened = false;
  for (int index : plan.ports) {
    // Two lines at five rates make ten findings, grouped by line.
    for (int baud : plan.bauds) {
      Finding f;
      f.port = PortName(plan, index);
      f.device = PortDeviceName(index);
      std::fprintf(err, "kalmira --probe: %s (%s) at %d baud: listening for a MASTER beacon\n",
                   f.port.c_str(), f.device.c_str(), baud);
      std::fflush(err);
      ProbePlan probe_plan;
      probe_plan.PortIndex = index;
      probe_plan.Baud = baud;
      probe_plan.FirstAddress = plan.first;
      probe_plan.LastAddress = plan.last;
      // The carriage return rewrites one progress line, the trailing blanks cover the remains of a
      // longer one, and the last address ends it with a newline.
      f.probe = ProbeLine(probe_plan, [&](int address, int n, int m) {
        std::fprintf(err, "\rkalmira --probe: %s at %d baud: address %d (%d of %d)   ",
                     f.port.c_str(), baud, address, n, m);
        if (n == m) std::fputc('\n', err);
        std::fflush(err);
      });
      // One failed open decides the exit code, but the remaining lines are still scanned and
      // reported.
      not_opened = not_opened || !f.probe.Opened;
      const auto line = configured.find(index);
      if (line != configured.end()) {
        for (const auto& [address, number] : line->second) {
          f.configured_here.insert(address);
          const bool answered =
              std::any_of(f.probe.Answered.begin(), f.probe.Answered.end(),
                          [&](const ProbedTerminal& t) { return t.Address == address; });
          // Under --addresses 1-10 a terminal configured at 20 was not asked, so its silence is
          // not counted.
          const bool asked = address >= plan.first && address <= plan.last;
          if (!answered && asked) f.missing.push_back(address);
        }
      }
      findings.push_back(std::move(f));
    }
  }
  for (Finding& f : findings) AddHints(f, configured, BaudRate);

  // A configured terminal counts as found when it answered on its line at any baud probed.
  bool all_answered = true;
  // This differs from each finding's missing list, which is for one baud: a terminal silent at
  // 9600 that answers at 4800 is missing in the first finding, yet found here. Lines without
  // configured terminals leave the result true.
  for (const auto& [index, terminals] : configured) {
    if (std::find(plan.ports.begin(), plan.ports.end(), index) == plan.ports.end()) continue;
    for (const auto& [address, number] : terminals) {
      if (address < plan.first || address > plan.last) continue;
      bool found = false;
      for (const Finding& f : findings) {
        if (f.probe.PortIndex != index) continue;
        for (const ProbedTerminal& t : f.probe.Answered) found = found || t.Address == address;
      }
      all_answered = all_answered && found;
    }
  }

  if (options.json) {
    PrintJson(out, findings);
  } else {
    PrintTable(out, findings);
  }
  std::fflush(out);
  // A line that did not open outranks missing terminals, as its terminals could not be asked.
  if (not_opened) return kProbeLineNotOpened;
  return all_answered ? kProbeAllAnswered : kProbeSomeMissing;
}
