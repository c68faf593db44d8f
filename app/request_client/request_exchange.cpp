#include "app/request_client/request_exchange.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <utility>

#include "automation/command_file.h"
#include "automation/request_journal.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/file_system.h"
#include "platform/folder_changes.h"
#include "platform/small_file.h"
#include "status/status_files.h"

namespace {

using Change = platform::FolderChanges::Change;
using Kind = platform::FolderChanges::Kind;

constexpr size_t kLargestStatusFile = 64;
// While an earlier request holds the name, its end (or another client's move) is noticed; a
// look every so often covers a folder whose notices say nothing of it.
constexpr uint32_t kLookAgainMs = 500;

// The request Kalmira has in hand carries this ending while it runs (where the program keeps
// such a journal); a request still waiting keeps its own name. Either holds back the next.
constexpr const char* kInHandEnding = ".in-hand";

class Deadline {
 public:
  explicit Deadline(uint32_t ms) : start_(platform::TickMs()), ms_(ms) {}
  uint32_t Left() const {
    const uint32_t spent = platform::TickMs() - start_;
    return spent >= ms_ ? 0 : ms_ - spent;
  }

 private:
  uint32_t start_;
  uint32_t ms_;
};

std::string In(const RequestPlaces& places, const std::string& name) {
  return places.data_folder + "/" + name;
}

// A name no other client picks at the same moment.
std::string UniqueSuffix() {
  std::random_device random;
  char text[20];
  std::snprintf(text, sizeof text, "%08x%08x", random(), random());
  return text;
}

// A file's identity as Kalmira's journal keeps that of the request file it took.
std::string IdentityOf(const std::string& path) {
  const std::optional<platform::FileFacts> facts =
      platform::LookAtFile(path, platform::Links::AsThemselves);
  if (!facts) return "-";
  return std::to_string(facts->device) + ":" + std::to_string(facts->id);
}

// The identity in the journal's "R" entry (the taken request file's), empty when there is no
// journal or none is noted.
std::string JournalTakenFrom(const std::string& journal_path) {
  const platform::SmallFile journal = platform::ReadSmallRegularFile(journal_path, kLargestJournal);
  if (journal.result != platform::FileRead::Ok) return {};
  const std::optional<InterruptedRequest> read = ReadJournal(journal.bytes);
  return read ? read->taken : std::string();
}

bool EarlierRequestWaits(const RequestPlaces& places) {
  return platform::FileExists(In(places, places.request_name)) ||
         platform::FileExists(In(places, places.request_name + kInHandEnding));
}

RequestOutcome Failure(RequestOutcome::End end, std::string why) {
  RequestOutcome outcome;
  outcome.end = end;
  outcome.why = std::move(why);
  return outcome;
}

}  // namespace

RequestOutcome ExchangeRequest(const RequestPlaces& places, const std::string& request_bytes,
                               uint32_t timeout_ms) {
  const Deadline deadline(timeout_ms);
  const RequestShape shape = ShapeOf(request_bytes);
  // Watching from before the hand-over: no write of this request can be missed.
  platform::FolderChanges changes(places.data_folder);
  if (!changes.Watching()) {
    return Failure(RequestOutcome::End::Failed, "cannot watch the data folder " +
                                                    places.data_folder + ": " +
                                                    std::strerror(changes.Error()));
  }

  // Written whole under a name of this client's own, then moved to the request's name in one
  // step that never replaces: of several clients at once one gets the name, the others wait
  // their turn. The move's own notice (this name leaving) marks where this request's
  // changes begin: all before it are earlier requests'.
  const std::string own_name = places.request_name + ".to-hand-" + UniqueSuffix();
  const std::string own_path = In(places, own_name);
  if (!platform::ReplaceFileAtomically(own_path, request_bytes)) {
    return Failure(RequestOutcome::End::Failed,
                   "cannot write " + own_path + ": " + std::strerror(errno));
  }
  const std::string own_identity = IdentityOf(own_path);
  const std::string request_path = In(places, places.request_name);
  // An earlier request still waiting, or in hand, is not replaced: this one waits its turn.
  for (;;) {
    if (!EarlierRequestWaits(places)) {
      if (platform::MoveFileDurably(own_path, request_path, platform::Existing::Keep)) break;
      if (errno != EEXIST) {
        const int error = errno;
        platform::RemoveFile(own_path);
        return Failure(RequestOutcome::End::Failed,
                       "cannot write " + request_path + ": " + std::strerror(error));
      }
      // Another client got there first: this one waits for that request's turn to end.
    }
    if (deadline.Left() == 0) {
      platform::RemoveFile(own_path);
      return Failure(RequestOutcome::End::TimedOut,
                     "an earlier request in " + places.data_folder + " was never taken");
    }
    changes.Wait(std::min<uint32_t>(deadline.Left(), kLookAgainMs));
  }

  const std::string journal_name = places.request_name + kInHandEnding;
  enum class Stage { BeforeOwnMove, Dropped, Taken } stage = Stage::BeforeOwnMove;
  int writes = 0;
  // Since this request was dropped (Dropped) or taken (Taken): a status read, and a status
  // written in place that Windows told without telling that it was whole.
  bool status_seen = false;
  bool written_in_place = false;
  StatusPair last{};
  // The status file as it is now, when it holds a pair.
  auto read_status = [&](StatusPair& pair) {
    const platform::SmallFile status =
        platform::ReadSmallRegularFile(In(places, kStatusFileName), kLargestStatusFile);
    return status.result == platform::FileRead::Ok && ParseStatusLine(status.bytes, pair);
  };
  // The request's end shows: its final status, written and closed before, is there now, so a
  // write in place is read whole.
  auto final_status_seen = [&] {
    StatusPair read{};
    if (written_in_place && read_status(read)) {
      last = read;
      status_seen = true;
    }
    return status_seen;
  };
  auto finished = [&](const StatusPair& status) {
    RequestOutcome outcome;
    outcome.end = RequestOutcome::End::Finished;
    outcome.status = status;
    outcome.all_accepted = AllAccepted(shape, status);
    // The output file is written just before the batch's report; a request that ends before
    // a batch writes none, and the one there is an older request's.
    if (shape.has_batch && status.first >= 0) {
      const CommandFileRead output = ReadCommandFile(In(places, places.output_name));
      if (output.lines) {
        outcome.output = *output.lines;
      } else {
        // The batch's records are not to be had: no success.
        outcome.all_accepted = false;
        outcome.why = "finished with " + std::to_string(status.first) + "," +
                      std::to_string(status.second) + ", but " + places.output_name +
                      " cannot be read";
      }
    }
    return outcome;
  };
  const std::string handed_over = "handed over to Kalmira, ";
  while (true) {
    const uint32_t left = deadline.Left();
    if (left == 0) break;
    for (const Change& change : changes.Wait(left)) {
      if (change.kind == Kind::Lost) {
        // Handed over, the request runs whatever this client saw: its outcome is unknown.
        RequestOutcome outcome = Failure(
            RequestOutcome::End::TimedOut,
            handed_over + "but the system's change notices ran over; its outcome is unknown");
        outcome.left = RequestOutcome::Left::WithKalmira;
        return outcome;
      }
      if (stage == Stage::BeforeOwnMove) {
        if (change.name == own_name && change.kind == Kind::Left) stage = Stage::Dropped;
        continue;
      }
      if (change.name == places.request_name && stage == Stage::Dropped) {
        if (change.kind == Kind::Left) {
          stage = Stage::Taken;  // renamed to the journal
          status_seen = false;
          written_in_place = false;
        } else if (change.kind == Kind::Deleted) {
          // Refused: its status -1,-1 was written just before the removal.
          if (final_status_seen()) return finished(last);
          return Failure(RequestOutcome::End::Failed,
                         "the request file was removed before Kalmira took it");
        }
        continue;
      }
      // (Windows tells a journal replaced by Kalmira's own file as a removal first: the journal
      // that is there then is still this request's.)
      if (change.name == journal_name && stage == Stage::Taken &&
          (change.kind == Kind::Deleted || change.kind == Kind::Left) &&
          JournalTakenFrom(In(places, journal_name)) != own_identity) {
        // The journal goes after the final status, in every way a request ends (a request
        // that was interrupted and reported at a restart, one without a journal of its own).
        if (final_status_seen()) return finished(last);
        RequestOutcome outcome = Failure(RequestOutcome::End::TimedOut,
                                         handed_over + "but it ended without a status");
        outcome.left = RequestOutcome::Left::WithKalmira;
        return outcome;
      }
      if (change.name != kStatusFileName) continue;
      if (change.kind == Kind::Modified) {
        // Written in place on Windows: perhaps half, perhaps twice, so never counted. What it
        // holds is kept, and it is read again once the request's end shows.
        written_in_place = true;
        StatusPair read{};
        if (read_status(read)) {
          last = read;
          status_seen = true;
        }
        continue;
      }
      if (change.kind != Kind::Arrived && change.kind != Kind::Written) continue;
      // Renamed into place (or written in place and closed): the file is whole. A later write
      // may already have replaced it, which its own notice then counts.
      StatusPair read{};
      if (!read_status(read)) {
        if (stage == Stage::Taken) ++writes;
        continue;
      }
      last = read;
      status_seen = true;
      // Writes before the take are an earlier request's (or this one's refusal).
      if (stage != Stage::Taken) continue;
      ++writes;
      if (IsFinalStatus(shape, writes, last)) return finished(last);
    }
  }
  // Not handed over yet, or not taken: take it back, so that it does not run later unawaited.
  if (stage == Stage::BeforeOwnMove || stage == Stage::Dropped) {
    const bool withdrawn = platform::RemoveFile(stage == Stage::Dropped ? request_path : own_path);
    if (withdrawn) {
      RequestOutcome outcome =
          Failure(RequestOutcome::End::TimedOut,
                  "the request was not taken in time (is Kalmira running on " +
                      places.data_folder + "?); it has been withdrawn");
      outcome.left = RequestOutcome::Left::Withdrawn;
      return outcome;
    }
  }
  RequestOutcome outcome =
      Failure(RequestOutcome::End::TimedOut,
              "no final status in time (" + std::to_string(writes) + " status write" +
                  (writes == 1 ? "" : "s") + " seen); the request is in Kalmira's hands");
  outcome.left = RequestOutcome::Left::WithKalmira;
  return outcome;
}
