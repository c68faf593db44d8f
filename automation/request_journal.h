// The request in hand. Taking a request moves its file to the journal's name beside it
// ("request.cfg" becomes "request.cfg.in-hand"; never over a journal that is there), reads
// it there, and puts in its place a file of the program's own: the request's bytes as read
// and a mark line, on the disk before any command is sent. The file the other application
// wrote (another user's, a link, a read-only file) is never written to: a link's target stays
// as it was. While the batch runs, the journal gains each command's outcome and each report
// line; once the final status is written, it goes. A journal found at start-up, or later
// before a request is taken, is a request the program was stopped in (killed, a power cut):
// its commands are not sent again (the terminal may have taken some), its reporting is
// finished from what the journal holds.
//
// The journal is the request's own bytes, then a mark line, then one line per entry:
//   "R <device>:<id>"  the identity of the file that was taken (a client tells its own
//       request by it)
//   "L <report line>"  a report line, with '\' , CR and LF written as \\, \r and \n
//   "C <done> <accepted> <records>"  after the done-th command of the batch: the report the
//       batch would give if it ended there (the commands the terminal accepted so far, the
//       records of the last command)
//   "F <device>:<id>" or "F -"  the final status is written next, over the status file of
//       that identity (or where there was none): a kill after it leaves a journal whose
//       request may have had its final status already, told by the status file's identity
// A killed program loses no entry. The journal is put on the disk after the entries of each
// command that uploads (its records) and before the final status, so a power cut loses at
// most the outcomes of the commands since the last upload (a line cut short is left out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/command_file.h"
#include "platform/durable_file.h"

std::string JournalPathFor(const std::string& request_path);

// The request, and a full terminal's report lines twice over with their escapes.
constexpr std::size_t kLargestJournal = kLargestCommandFile + (32u << 20);

enum class Taking {
  NotTaken,   // the file could not be moved (errno says why): left where it is
  Taken,      // the journal stands: the request's bytes are in Request()
  NoJournal,  // moved, but no journal could be made of it (logged): nothing is to be sent
};

class RequestJournal {
 public:
  Taking Take(const std::string& request_path);
  // The request as read after it was taken.
  const std::string& Request() const { return request_; }

  // After each command of the batch: the report lines made so far (those not yet in the
  // journal are added; fewer than are in the journal: none new), the commands accepted and
  // the records of the last command; `uploaded` for a data command, whose entries then go to
  // the disk.
  void CommandDone(std::size_t done, const std::vector<std::string>& report_lines, int32_t accepted,
                   int32_t records, bool uploaded);

  // Just before the final status is written: on the disk.
  void FinalStatusNext();

  // The final status is written: the journal goes.
  void Finish();

  // An error ended the request before its final status (nothing once Finish has been called):
  // it is reported from the journal as one the program was stopped in, with output file
  // `output_name`, the status and a log line that names `error`; then the journal goes.
  void FinishAfterError(const std::string& output_name, const std::string& error);

 private:
  void Append(std::string_view entry);
  void Flush();
  Taking NoJournal(const std::string& reason);

  std::string request_path_;
  std::string path_;
  std::string request_;
  std::optional<platform::AppendingFile> file_;
  std::size_t lines_in_journal_ = 0;
  bool failed_ = false;  // said once in the log; the request goes on without its journal
};

// What a journal left behind tells.
struct InterruptedRequest {
  std::size_t commands = 0;  // in the batch (the TERM line not counted)
  std::size_t done = 0;
  int32_t accepted = 0;
  int32_t records = 0;
  std::vector<std::string> report_lines;
  std::string taken;  // the taken file's identity ("R"), when the journal holds it
  // The status file's identity before the final status ("-": none); nothing when the final
  // status was not begun.
  std::optional<std::string> status_before_final;
};

// Nothing when the bytes are no journal: empty, or an entry that cannot be read.
std::optional<InterruptedRequest> ReadJournal(std::string_view bytes);

// At start-up, and before each request is taken: a journal beside `request_path` is
// reported as the interrupted request (output file `output_name`, the status, a log line) and
// removed; one that cannot be read is set aside as "<journal>.bad" with a log line. One whose
// final status was written already (the status file is another than before it, or gone and
// a new request waits: the other application has read it) is only removed.
void FinishInterruptedRequest(const std::string& request_path, const std::string& output_name);
