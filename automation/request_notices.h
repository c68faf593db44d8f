// What the watcher waits in between its ticks: the rest of the tick, cut short when the system
// tells that the request file has arrived (renamed into the data folder, or written there and
// closed), so that a request is taken when it comes rather than at the next look. The looks
// about every 1.1 s stay: they find what no notice announced.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/folder_notices.h"

class RequestNotices {
 public:
  virtual ~RequestNotices() = default;
  // Waits up to ms on the program's clock; true as soon as a notice that may concern the
  // request file has come (it is taken with the answer), false when the time passed. Notices
  // of other files do not end it.
  virtual bool Wait(uint32_t ms) = 0;
  // At each regular look: a watch that was lost is set up again.
  virtual void Renew() {}
  // How the request file arrived, by the notice that ended the last Wait with true.
  virtual platform::Arrival LastArrival() const { return platform::Arrival::Unnamed; }
};

// The system's notices on the folder of `request_path`, waited for in the program's event wait.
// A watch that cannot be set up is logged once, and the waits are then plain sleeps until a
// later look sets it up.
std::unique_ptr<RequestNotices> SystemRequestNotices(const std::string& request_path);
