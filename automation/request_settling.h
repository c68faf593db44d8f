// When a request file can be taken: only once its writer is done with it. The other
// application may write the file in several goes while holding it open; what it has written
// so far must not run on its own while the rest goes into a file already deleted. Where the
// system tells whether anyone holds the file open for writing, that decides. Where it cannot
// tell (the application's user is not Kalmira's, the usual case of the service), the way the
// file arrived decides: renamed into place it is whole, and closed after writing its writer is
// done with it, so either is taken at its notice. A file found by a look alone is taken once
// its size and time of change have stayed the same from one look to the next (about 1.1 s
// apart).
#pragma once

#include <functional>
#include <string>

#include "platform/file_system.h"
#include "platform/file_writers.h"
#include "platform/folder_notices.h"

class RequestSettling {
 public:
  using WritersOf = std::function<platform::Writers(const std::string& path)>;
  explicit RequestSettling(WritersOf writers = platform::FileWriters);

  // At each look for the request file: true when it is there and can be taken now.
  bool Ready(const std::string& path);
  // When the system has told that the file arrived (`how`): true when the system tells that
  // nobody writes it any more, or, where it cannot tell, when the notice said the file was
  // renamed in or closed after writing. A notice that names no file leaves one it cannot judge
  // to the looks, which see whether it holds still from one to the next.
  bool ReadyOnNotice(const std::string& path, platform::Arrival how) const;

 private:
  WritersOf writers_;
  bool seen_ = false;  // facts_ hold the last look at a file that could not be judged
  platform::FileFacts facts_;
};
