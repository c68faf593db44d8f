// Whether another process holds a file open for writing: a file still being written is not to
// be taken yet. Where the system cannot tell (a file of another user, a file system without
// leases), the answer is Unknown and the caller judges by other means.
#pragma once

#include <string>

namespace platform {

enum class Writers { None, Some, Unknown };

Writers FileWriters(const std::string& path);

}  // namespace platform
