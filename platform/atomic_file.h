// Files that another program reads at any moment (the status file, the output file, the
// settings) are replaced whole: the new contents go to a temporary file in the same folder,
// which is then renamed over the old one, so a reader sees the old file or the new one, never
// half of either.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True when the file now holds exactly `contents`; on failure the old file is left as it was,
// no temporary file remains, and errno tells why.
//
// When the replace is refused while the file itself takes writes (a reader on Windows holds it
// open with the C runtime's default sharing for longer than the replace is retried; a folder
// that takes no new file from the program's user), the existing file is written in place,
// truncated and written: what it reports must not be lost, at the price of a reader possibly
// seeing it half written in that moment.
bool ReplaceFileAtomically(const std::string& path, std::string_view contents);

// The same for a name the program has taken over (the journal in place of a request file that
// another user wrote, a link, a read-only file): never written in place, since what stands
// there may be another's file or a link to one, and a read-only file there is replaced too.
bool ReplaceTakenFile(const std::string& path, std::string_view contents);

}  // namespace platform
