// The settings store: one INI file, section "Konfigurace". Most settings travel in the 68-byte
// record Cfg_binary, the line timing in the 8-byte record Test_binary, five more as plain
// values. Loading fills the process-wide working settings and the values the configuration
// tabs show (SettingsForm); saving goes from the form back to the file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The 68-byte packed record Cfg_binary. Integers are 32-bit little-endian, signed.
struct CfgRecord {
  static constexpr int kSize = 68;
  static constexpr int kNameSize = 15;  // InSoubor, OutSoubor: at most 12 characters, zero-filled

  // Terminal k (0..3 for T1..T4): bus address, COM index (0 = COM1), connected flag.
  std::array<uint8_t, 4> Adr{};
  std::array<uint8_t, 4> Port{};
  std::array<uint8_t, 4> Pripojen{};
  int32_t K_Baud1 = 0;  // selection index of the rate list; -1 when nothing is selected
  int32_t Radku1 = 0;   // capacity: persons a terminal holds
  int32_t MxSn1 = 0;
  int32_t MxVec1 = 0;
  uint8_t CCode1 = 0;
  uint8_t DT_use1 = 0;
  uint8_t Kredit1 = 0;
  std::array<char, kNameSize> InSoubor{};
  std::array<char, kNameSize> OutSoubor{};
  uint8_t Rep_write = 0;  // selection index: attempts - 1
  uint8_t Priority_set = 0;
  uint8_t Delay_add = 0;  // selection index; entry k reads 4 × k

  // The record with every default put in (a missing or short Cfg_binary).
  static CfgRecord Defaults();
  std::array<uint8_t, kSize> Encode() const;
  static CfgRecord Decode(const std::array<uint8_t, kSize>& bytes);

  std::string InSouborText() const;  // up to the first zero byte
  std::string OutSouborText() const;
};

// What the configuration tabs show and edit, one member per control, named after it. The
// window binds its widgets to these; the headless program keeps them as loaded.
struct SettingsForm {
  std::array<std::string, 4> Adr;     // edits Adr1..Adr4
  std::array<int, 4> Port{};          // lists Port1..Port4: selection index, -1 none
  std::array<bool, 4> Pripojen{};     // check boxes Pripojen1..Pripojen4
  int K_Baud1 = -1;                   // list: "1200", "2400", "4800", "9600", "19200"
  bool Mark1 = false;                 // "Parita MARK"
  bool CCode1 = false;                // "Kódování"
  bool DT_use1 = false;               // "Používat DT"
  bool Kredit1 = false;               // "Kredit"
  std::string Radku1, MxSn1, MxVec1;  // edits
  std::string InSoubor, OutSoubor;    // edits, CP1250
  int Rep_write = -1;                 // list "1".."9": selection index
  int Delay_add = -1;                 // list "0", "4", .. "236": selection index
  bool Priority_set = false;
  bool Write_error_repeat = false;  // "Při neúspěšném opakování ukončit úlohu"
  std::string Path_data;            // edit, CP1250
  bool Write_bin_output = false;    // "Vytvářet výstupní soubor binarni.bin"
  std::string Edit2, Edit3;         // lead and tail time, µs

  // Attempts per command: the selected item "1".."9"; 0 when nothing is selected.
  int Attempts() const { return Rep_write >= 0 && Rep_write <= 8 ? Rep_write + 1 : 0; }
};

// The entries of the lists whose selection index the form holds, as the tabs show them.
struct SettingsLists {
  std::vector<std::string> Port;       // "COM1" .. "COM32"
  std::vector<std::string> K_Baud1;    // "1200" .. "19200"
  std::vector<std::string> Rep_write;  // "1" .. "9"
  std::vector<std::string> Delay_add;  // "0", "4", .. "236"
};
const SettingsLists& SettingsListEntries();

// The file, read once at start-up: the record and the values derived from it go to the working
// settings (config/working_settings.h) and to `form`; returns the record. Values that would
// make the program misbehave are corrected and each correction is logged (see the .cpp).
CfgRecord LoadSettings(const std::string& ini_path, SettingsForm& form);

// Fills the rest of the form from the record and the working settings; sets MasterWaitMs.
void ShowSettings(const CfgRecord& record, SettingsForm& form);

// Writes the form to the file (atomically); also sets Parita from Mark1. On a control whose
// text is not an integer, nothing is written and the error names the control. A saved file's
// data folder is checked (CheckDataFolder) unless the caller knows it is still to be made.
struct SaveOutcome {
  bool saved = false;
  bool refused = false;  // a control's text was refused (not a file that failed)
  std::string error;     // CP1250, for the operator
};
enum class DataFolderCheck { AfterSave, NotYet };
SaveOutcome SaveSettings(const std::string& ini_path, const SettingsForm& form,
                         DataFolderCheck check = DataFolderCheck::AfterSave);

// Live changes: MasterWaitMs from the selected Delay_add entry; TxLeadUs and TxTailUs from
// Edit2 and Edit3. An error text (CP1250) when a text is not an integer; empty on success.
std::string DelayAddChange(const SettingsForm& form);
std::string Edit2Change(const SettingsForm& form);
