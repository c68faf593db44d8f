#include "app/settings_file.h"

SettingsFile DefaultSettingsFile(const std::string& beside_program) {
  return BesideProgramOrPerUser(beside_program);
}
