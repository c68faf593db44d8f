// The settings by name, for the command line (kalmira --show-settings, --set NAME=VALUE): the
// INI key for a plain value (Parita, PATH_data ...), the control that edits it for a field of
// Cfg_binary (Adr1, Pripojen2, Rep_write, Radku1 ...), TxLeadUs and TxTailUs for Test_binary.
// A value is written as the window shows it (Port1 "COM3", K_Baud1 "9600", Delay_add "20"),
// and goes through the form, so a --set is checked and saved as the window's "Uložit CFG" is.
#pragma once

#include <string>
#include <vector>

#include "station/settings_store.h"

struct NamedSetting {
  std::string name;
  std::string value;  // UTF-8, as --set takes it back
};

// Every setting of the form (after LoadSettings and ShowSettings), in the file's order.
std::vector<NamedSetting> ListSettings(const SettingsForm& form);

// Puts one value into the form (Cekani_na_data, which has no control, into the working
// setting the save writes). An error (UTF-8) that names the setting when the name is unknown or
// the value is not one the window could hold or the start-up would keep; empty on success. The
// line times are checked by Edit2Change, as the window's edits are.
std::string SetByName(SettingsForm& form, const std::string& name, const std::string& value);
