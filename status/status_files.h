// The two files every part of the program writes to: the error log "errorlog.txt" in the
// start directory, which only grows, one time-stamped line per event; and the status file
// "mavlon.sta" in the data folder, one line "first,second" that another application reads
// after it has dropped a request file. Both are CP1250 with CR LF line ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The status file's name, in the data folder.
inline constexpr const char* kStatusFileName = "mavlon.sta";

// Appends "dd/mm/yyyy hh:mm:ss - message" and CR LF to ErrorLogPath().
// A log that cannot be written is skipped.
void WriteErrorLog(const std::string& message);

// StartDirectory's "errorlog.txt", named with the system's separator.
std::string ErrorLogPath();

// Every log line from now on also goes to `stream` (null: none) as UTF-8 with its time and a
// plain LF, so that a service's journal holds the log; the file itself stays as it is.
void EchoErrorLogTo(std::FILE* stream);
std::FILE* ErrorLogEcho();

// A command that only reads or edits the settings keeps no log: from now on every log line goes
// to `stream` alone, as "kalmira: message" in UTF-8, and no errorlog.txt is written (null: the
// file again, no echo).
void DivertErrorLogTo(std::FILE* stream);

// A warning for the operator: the log line above, and the desk's warning (a program without a
// window says it on stderr).
void WarnOperator(const std::string& message);

// Replaces PATH_data + "/mavlon.sta" with the one line "first,second" CR LF, atomically. A file
// that cannot be written is logged with the reason and the previous one removed; false then.
bool WriteStatusFile(int32_t first, int32_t second);

// The log line for a file that cannot be written: "<what> nelze zapsat: <path>: <reason>".
std::string CannotWrite(const std::string& what, const std::string& path, int error);

// Writes "first,second" to the status file, then logs it and shows it in status panel 1, so
// that the file already holds the pair when its log line comes. Returns 0.
int32_t ReportStatus(int32_t first, int32_t second);
// The pair of the last ReportStatus, as its line; empty before the first.
std::string LastReportedStatus();

// The time stamp of a log line for a given local time (exposed for the log's tests).
std::string LogStamp(int day, int month, int year, int hour, int minute, int second);
