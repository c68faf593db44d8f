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
bool ReplaceFileAtomically(const std::string& path, std::string_view contents);

}  // namespace platform
