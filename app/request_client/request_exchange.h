// One request handed to a running Kalmira and its outcome awaited: the request written under
// another name in the data folder and renamed into place once no earlier request waits there,
// then the status writes counted from the folder's change notices (never by looking at the
// status file again and again: two writes can fall between two looks). A status written in
// place on Windows is told by notices that cannot be counted: it is read again once the
// request's end shows in its files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/request_client/request_shape.h"

struct RequestPlaces {
  std::string data_folder;   // file-system path
  std::string request_name;  // InSoubor, as a file name
  std::string output_name;   // OutSoubor
};

struct RequestOutcome {
  enum class End {
    Finished,   // the final status came
    TimedOut,   // no final status within the time
    Failed,     // the folder cannot be watched or the request not written; `why` says
  };
  End end = End::Failed;
  StatusPair status;
  std::vector<std::string> output;  // the output file's lines (CP1250), when the batch wrote it
  bool all_accepted = false;
  std::string why;  // for Failed and TimedOut, English
  // For TimedOut: where the request is now.
  enum class Left {
    NotHandedOver,  // an earlier request never went: this one was not written
    Withdrawn,      // not taken yet: taken back, it will not run
    WithKalmira,    // taken: it runs or has run, without its final status seen
  };
  Left left = Left::NotHandedOver;
};

RequestOutcome ExchangeRequest(const RequestPlaces& places, const std::string& request_bytes,
                               uint32_t timeout_ms);
