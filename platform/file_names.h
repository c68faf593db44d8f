// File names between the program's text and the file system. Names the program holds as text
// (the data folder and the file names of the settings, the folder the operator picks) are
// CP1250, as the settings file stores them; the file system takes its own encoding, UTF-8 on
// Linux. Every path the program takes from its settings goes through PathFromText, and every
// path it shows or logs through TextFromPath, so a folder "Jídelna" is the same folder in the
// settings, on the disk and in the log.
#pragma once

#include <string>

namespace platform {

std::string PathFromText(const std::string& cp1250);
std::string TextFromPath(const std::string& path);

}  // namespace platform
