#include "app/request_client/request_exchange.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "automation/command_file.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/folder_changes.h"
#include "platform/small_file.h"
#include "status/status_files.h"

namespace {

using Change = platform::FolderChanges::Change;
using Kind = platform::FolderChanges::Kind;

constexpr size_t kLargestStatusFile = 64;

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

  // An earlier request still waiting, or in hand, is not replaced: this one waits its turn.
  while (EarlierRequestWaits(places)) {
    if (deadline.Left() == 0) {
      return Failure(RequestOutcome::End::TimedOut,
                     "an earlier request in " + places.data_folder + " was never taken");
    }
    changes.Wait(deadline.Left());
  }
  const std::string request_path = In(places, places.request_name);
  if (!platform::ReplaceFileAtomically(request_path, request_bytes)) {
    return Failure(RequestOutcome::End::Failed,
                   "cannot write " + request_path + ": " + std::strerror(errno));
  }

  // Only what follows this request's own arrival and its being taken counts: the writes of a
  // request that ran before it come before Kalmira takes this one.
  bool dropped = false;
  bool taken = false;
  int writes = 0;
  StatusPair last{};
  while (true) {
    const uint32_t left = deadline.Left();
    if (left == 0) break;
    for (const Change& change : changes.Wait(left)) {
      if (change.kind == Kind::Lost) {
        return Failure(RequestOutcome::End::Failed,
                       "the system's change notices ran over; the request's outcome is unknown");
      }
      if (change.name == places.request_name) {
        if (change.kind == Kind::Arrived) dropped = true;
        if (change.kind == Kind::Left && dropped) taken = true;
        continue;
      }
      if (!taken || change.kind != Kind::Arrived || change.name != kStatusFileName) continue;
      ++writes;
      // Renamed into place: the file is whole. A later write may already have replaced it,
      // which its own notice then counts.
      const platform::SmallFile status =
          platform::ReadSmallRegularFile(In(places, kStatusFileName), kLargestStatusFile);
      if (status.result != platform::FileRead::Ok || !ParseStatusLine(status.bytes, last)) {
        continue;
      }
      if (!IsFinalStatus(shape, writes, last)) continue;
      RequestOutcome outcome;
      outcome.end = RequestOutcome::End::Finished;
      outcome.status = last;
      outcome.all_accepted = AllAccepted(shape, last);
      // The output file is written just before the batch's report; a request that ends before
      // a batch writes none, and the one there is an older request's.
      if (shape.has_batch && last.first >= 0) {
        const CommandFileRead output = ReadCommandFile(In(places, places.output_name));
        if (output.lines) outcome.output = *output.lines;
      }
      return outcome;
    }
  }
  // Not taken yet: take it back, so that it does not run later unawaited.
  if (!taken && platform::RemoveFile(request_path)) {
    RequestOutcome outcome = Failure(RequestOutcome::End::TimedOut,
                                     "the request was not taken in time (is Kalmira running "
                                     "on " + places.data_folder + "?); it has been withdrawn");
    outcome.left = RequestOutcome::Left::Withdrawn;
    return outcome;
  }
  RequestOutcome outcome =
      Failure(RequestOutcome::End::TimedOut,
              "no final status in time (" + std::to_string(writes) + " status write" +
                  (writes == 1 ? "" : "s") + " seen); the request is in Kalmira's hands");
  outcome.left = RequestOutcome::Left::WithKalmira;
  return outcome;
}
