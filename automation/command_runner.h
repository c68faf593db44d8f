// The command side of the program: batches of text commands to the selected terminal, with
// retries, the splitting of long record commands, progress, the result file and the status.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "station/station.h"

// Told after each line of the batch has been dealt with (sent, refused or skipped), whether
// the batch goes on or ends there: how many lines are done and the line itself.
using AfterCommand = std::function<void(std::size_t done, const std::string& command)>;

// Sends every line of CommandList to the selected terminal.
void RunBatch(Station& station, const AfterCommand& after_command = nullptr);
// How many acknowledgments a batch of these lines counts when every command is accepted: none
// for an empty line or one that begins with a NUL byte, two for a long Q or R line (98 to 119
// characters), one for any other. What a request's report `a` is compared with.
int AcknowledgmentsWhenAllAccepted(const std::vector<std::string>& lines);
// Up to Rep_write attempts; true when the terminal accepted the command.
bool SendWithRetry(Station& station, const std::string& command);
// A long Q or R command (98 to 119 characters) as two commands; true when both were accepted.
bool SendSplit(Station& station, const std::string& command);
// The result list to PATH_data + "/" + name, replaced atomically. A file that cannot be
// written is logged with the reason and the previous one removed; false then.
bool SaveResults(const std::string& name);
void ClearStatusPanels();

// The operator's sends: the command line (empty: re-detect), a quick button, the PC's clock.
void Button1Click(Station& station, const std::string& command_line);
void SendQuickCommand(Station& station, const std::string& command);
void Button4Click(Station& station);

// "T" and seven two-digit fields: year, month, day, weekday (Monday 01 .. Sunday 07), hour,
// minute, second.
std::string SetTimeCommand(const std::tm& local);

// How long the main thread sleeps between looks at WatcherBusy, keeping the watcher's
// hand-over moving meanwhile. Replaceable for tests.
void WaitWhileWatcherBusy();
