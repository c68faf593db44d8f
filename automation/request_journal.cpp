#include "automation/request_journal.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "automation/command_file.h"
#include "automation/command_runner.h"
#include "config/texts.h"
#include "config/working_settings.h"
#include "platform/atomic_file.h"
#include "platform/desk.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/small_file.h"
#include "status/status_files.h"

namespace {

constexpr std::string_view kMark = "\r\n#KALMIRA-IN-HAND 1\r\n";
constexpr std::string_view kLineEnd = "\r\n";

std::string Escaped(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (const char c : line) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> Unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

// "<done> <accepted> <records>", nothing else.
bool ReadCounts(std::string_view text, InterruptedRequest& into) {
  long long values[3] = {};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (at == end || *at++ != ' ')) return false;
    const auto [next, error] = std::from_chars(at, end, values[i]);
    if (error != std::errc() || values[i] < INT32_MIN || values[i] > INT32_MAX) return false;
    at = next;
  }
  if (at != end || values[0] < 0) return false;
  into.done = static_cast<std::size_t>(values[0]);
  into.accepted = static_cast<int32_t>(values[1]);
  into.records = static_cast<int32_t>(values[2]);
  return true;
}

std::size_t BatchCommands(std::string_view request) {
  const std::vector<std::string> lines = SplitCommandLines(request);
  const bool term = !lines.empty() && TermLineNumber(lines.front()).has_value();
  return lines.size() - (term ? 1 : 0);
}

// A file's identity as the journal keeps it: another file put in its place (each status
// write renames a new one there) has another.
std::string FileIdentity(const std::string& path) {
  const std::optional<platform::FileFacts> facts =
      platform::LookAtFile(path, platform::Links::AsThemselves);
  if (!facts) return "-";
  return std::to_string(facts->device) + ":" + std::to_string(facts->id);
}

std::string StatusFileIdentity() {
  return FileIdentity(DataFilePath(kStatusFileName));
}

void RemoveJournal(const std::string& path) {
  if (platform::RemoveFileDurably(path) || errno == ENOENT) return;
  WriteErrorLog(
      CzechLine(TextId::JournalNotRemoved, platform::TextFromPath(path), std::strerror(errno)));
}

void SetAside(const std::string& path, const std::string& reason) {
  const std::string aside = path + ".bad";
  const bool moved = platform::MoveFileDurably(path, aside);
  if (!moved) RemoveJournal(path);
  char line[1024];
  std::snprintf(line, sizeof line, CzechText(TextId::JournalSetAside).c_str(),
                platform::TextFromPath(moved ? aside : path).c_str(), reason.c_str());
  WriteErrorLog(line);
}

}  // namespace

std::string JournalPathFor(const std::string& request_path) {
  return request_path + ".in-hand";
}

Taking RequestJournal::Take(const std::string& request_path) {
  request_path_ = request_path;
  path_ = JournalPathFor(request_path);
  // Never over a journal: that is a request still to be reported.
  if (!platform::MoveFileDurably(request_path, path_, platform::Existing::Keep)) {
    path_.clear();
    return Taking::NotTaken;
  }
  const std::string taken = FileIdentity(path_);
  // Read where it now is: a file put at the request's name after an earlier look is run as
  // what it holds, never another's bytes under its name.
  platform::SmallFile file = platform::ReadSmallRegularFile(path_, kLargestCommandFile);
  if (file.result != platform::FileRead::Ok) {
    return NoJournal(platform::DescribeFailedRead(file, kLargestCommandFile));
  }
  request_ = std::move(file.bytes);
  // The program's own file in the taken one's place, on the disk with its mark before the
  // first command; the taken file (another user's, a link's target) is left as it was.
  const std::string journal = request_ + std::string(kMark) + "R " + taken + std::string(kLineEnd);
  if (!platform::ReplaceTakenFile(path_, journal)) return NoJournal(std::strerror(errno));
  file_.emplace(path_);
  if (!file_->IsOpen()) return NoJournal(std::strerror(errno));
  return Taking::Taken;
}

// A request without a journal would run unprotected: a kill would report none of what the
// terminal took. It is not run.
Taking RequestJournal::NoJournal(const std::string& reason) {
  WriteErrorLog(CzechLine(TextId::RequestWithoutJournal, platform::TextFromPath(path_), reason));
  return Taking::NoJournal;
}

void RequestJournal::Append(std::string_view entry) {
  if (failed_ || !file_) return;
  if (file_->Append(entry)) return;
  failed_ = true;
  WriteErrorLog(CannotWrite("Zaznam pozadavku", path_, errno));
}

void RequestJournal::CommandDone(std::size_t done, const std::vector<std::string>& report_lines,
                                 int32_t accepted, int32_t records, bool uploaded) {
  std::string entries;
  for (; lines_in_journal_ < report_lines.size(); ++lines_in_journal_) {
    entries += "L ";
    entries += Escaped(report_lines[lines_in_journal_]);
    entries += kLineEnd;
  }
  entries += "C " + std::to_string(done) + " " + std::to_string(accepted) + " " +
             std::to_string(records) + std::string(kLineEnd);
  Append(entries);
  if (uploaded) Flush();
}

void RequestJournal::FinalStatusNext() {
  Append("F " + StatusFileIdentity() + std::string(kLineEnd));
  // A power cut after the final status must find this line, else the restart would report the
  // request again and replace its output with what the disk had of the journal.
  Flush();
}

void RequestJournal::Flush() {
  if (failed_ || !file_) return;
  if (file_->Flush()) return;
  failed_ = true;
  WriteErrorLog(CannotWrite("Zaznam pozadavku", path_, errno));
}

void RequestJournal::Finish() {
  if (path_.empty()) return;
  if (file_) file_->Close();
  file_.reset();
  RemoveJournal(path_);
  path_.clear();
}

std::optional<InterruptedRequest> ReadJournal(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  InterruptedRequest request;
  const std::size_t mark = bytes.rfind(kMark);
  // Without the mark the program stopped right after taking the file: nothing was sent.
  if (mark == std::string_view::npos) {
    request.commands = BatchCommands(bytes);
    return request;
  }
  request.commands = BatchCommands(bytes.substr(0, mark));
  std::string_view entries = bytes.substr(mark + kMark.size());
  for (;;) {
    const std::size_t end = entries.find(kLineEnd);
    if (end == std::string_view::npos) break;  // a line the disk did not get whole
    const std::string_view entry = entries.substr(0, end);
    entries.remove_prefix(end + kLineEnd.size());
    if (entry.starts_with("L ")) {
      std::optional<std::string> line = Unescaped(entry.substr(2));
      if (!line) return std::nullopt;
      request.report_lines.push_back(std::move(*line));
    } else if (entry.starts_with("R ") && entry.size() > 2) {
      request.taken = std::string(entry.substr(2));
    } else if (entry.starts_with("F ") && entry.size() > 2) {
      request.status_before_final = std::string(entry.substr(2));
    } else if (!entry.starts_with("C ") || !ReadCounts(entry.substr(2), request)) {
      return std::nullopt;
    }
  }
  return request;
}

namespace {

// The journal's bytes with an "F" line for the status about to be written: after its last
// whole line (a line the disk did not get whole is dropped), and after the mark, which a
// journal taken but not yet made the program's own lacks.
std::string WithFinalStatusNext(const std::string& bytes) {
  std::string out;
  const std::size_t mark = bytes.rfind(kMark);
  if (mark == std::string::npos) {
    out = bytes + std::string(kMark);
  } else {
    out = bytes.substr(0, bytes.rfind(kLineEnd) + kLineEnd.size());
  }
  out += "F " + StatusFileIdentity() + std::string(kLineEnd);
  return out;
}

// Reported as a batch that ended at that point: its output file, the log line (the error that
// ended it, if any), then its status; the journal goes.
void ReportInterrupted(const std::string& request_path, const std::string& output_name,
                       const std::string& error) {
  const std::string path = JournalPathFor(request_path);
  const platform::SmallFile file = platform::ReadSmallRegularFile(path, kLargestJournal);
  if (file.result == platform::FileRead::Missing) return;
  if (file.result != platform::FileRead::Ok) {
    SetAside(path, platform::DescribeFailedRead(file, kLargestJournal));
    return;
  }
  const std::optional<InterruptedRequest> request = ReadJournal(file.bytes);
  if (!request) {
    SetAside(path, file.bytes.empty() ? "prazdny" : "poskozeny");
    return;
  }
  if (request->status_before_final) {
    // Stopped between the final status and the journal's removal, the request must not be
    // reported twice: the other application may have read that status and gone on.
    const std::string now = StatusFileIdentity();
    if (now != *request->status_before_final ||
        (now == "-" && platform::FileExists(request_path))) {
      RemoveJournal(path);
      return;
    }
  }
  // This report's own final status is noted as a batch's is: a kill in the middle of it must
  // not report the request twice. (The journal is made the program's own file on the way: one
  // left right after its taking is still the other application's.)
  if (!platform::ReplaceTakenFile(path, WithFinalStatusNext(file.bytes))) {
    WriteErrorLog(CannotWrite("Zaznam pozadavku", path, errno));
  }

  platform::Desk& desk = platform::CurrentDesk();
  desk.ClearResults();
  for (const std::string& line : request->report_lines) desk.AddResultLine(line);
  const bool saved = SaveResults(output_name);
  const int done = static_cast<int>(request->done);
  const int commands = static_cast<int>(request->commands);
  const int lines = static_cast<int>(request->report_lines.size());
  char line[512];
  if (error.empty()) {
    std::snprintf(line, sizeof line, CzechText(TextId::RequestInterrupted).c_str(), done,
                  commands, lines);
  } else {
    std::snprintf(line, sizeof line, CzechText(TextId::RequestEndedByError).c_str(),
                  error.substr(0, 200).c_str(), done, commands, lines);
  }
  WriteErrorLog(line);
  ReportStatus(request->accepted, saved ? request->records : 0);
  RemoveJournal(path);
}

}  // namespace

void RequestJournal::FinishAfterError(const std::string& output_name, const std::string& error) {
  if (path_.empty()) return;
  if (file_) file_->Close();
  file_.reset();
  path_.clear();
  ReportInterrupted(request_path_, output_name, error.empty() ? "?" : error);
}

void FinishInterruptedRequest(const std::string& request_path, const std::string& output_name) {
  ReportInterrupted(request_path, output_name, "");
}
