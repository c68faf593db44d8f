#include "station/settings_store.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "config/texts.h"
#include "config/working_settings.h"
#include "platform/cp1250.h"
#include "platform/file_names.h"
#include "station/data_folder_check.h"
#include "station/ini_file.h"
#include "status/status_files.h"

namespace {

constexpr const char* kSection = "Konfigurace";

constexpr int kTimingSize = 8;  // Test_binary: TxLeadUs, TxTailUs
constexpr int32_t kDefaultTxLeadUs = 50;
constexpr int32_t kDefaultTxTailUs = 6700;
constexpr int32_t kDefaultCekaniNaData = 200;
// The longest wait for an upload's first byte taken from the file: a minute.
constexpr int32_t kMaxCekaniNaData = 60'000;
// A line-direction wait beyond a second holds the main thread through every exchange, and a
// negative one is a record from something other than this program: neither is taken.
constexpr int32_t kMaxLineTimeUs = 1000000;

constexpr int kPortCount = 32;      // lists Port1..Port4: COM1..COM32
constexpr int kBaudCount = 5;       // list K_Baud1
constexpr int kRepWriteCount = 9;   // list Rep_write: "1".."9"
constexpr int kDelayAddCount = 60;  // list Delay_add: "0", "4", .. "236"
constexpr int kDelayAddStepMs = 4;
constexpr int kMasterWaitBaseMs = 40;
constexpr int kFileNameLength = 12;  // InSoubor, OutSoubor

constexpr int32_t kRecordSizePlain = 24;
constexpr int32_t kRecordSizeWithTime = 29;

// The integer conversion of the original's StrToInt: leading blanks, an optional sign, then
// decimal digits, or hexadecimal ones after "$" or "0x"; nothing may follow. Decimal must fit in
// 32 bits signed; hexadecimal up to FFFFFFFF is taken as its 32-bit pattern, so "$FFFFFFFF" is -1.
std::optional<int32_t> ParseInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) return std::nullopt;
  const uint64_t limit = base == 16 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (magnitude > limit) return std::nullopt;
  }
  const uint32_t bits = static_cast<uint32_t>(magnitude);
  return static_cast<int32_t>(negative ? 0u - bits : bits);
}

std::string NotAnInteger(const std::string& text, const char* control) {
  return "'" + text + "' is not a valid integer value (" + control + ")";
}

int32_t ReadInteger(const IniFile& ini, const char* key, int32_t fallback) {
  const auto text = ini.Value(kSection, key);
  if (!text) return fallback;
  return ParseInteger(*text).value_or(fallback);
}

bool ReadBool(const IniFile& ini, const char* key, bool fallback) {
  return ReadInteger(ini, key, fallback ? 1 : 0) != 0;
}

// Two hex digits a byte. The length counts every pair, but decoding stops at the first pair
// that is not hex, so the bytes from there on stay 0: a damaged record keeps its length.
std::vector<uint8_t> ReadByteRecord(const IniFile& ini, const char* key) {
  const std::string text = ini.Value(kSection, key).value_or("");
  std::vector<uint8_t> bytes(text.size() / 2, 0);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int high = hex(text[2 * i]);
    const int low = hex(text[2 * i + 1]);
    if (high < 0 || low < 0) break;
    bytes[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return bytes;
}

template <typename Bytes>
std::string HexText(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

int32_t GetInt32(const uint8_t* at) {
  const uint32_t bits = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                        static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
  return static_cast<int32_t>(bits);
}

void PutInt32(uint8_t* at, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

template <size_t N>
std::string TextUpToZero(const std::array<char, N>& field) {
  size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string(field.data(), length);
}

template <size_t N>
void PutFileName(std::array<char, N>& field, const std::string& text) {
  field.fill('\0');
  for (size_t i = 0; i < text.size() && i < kFileNameLength; ++i) field[i] = text[i];
}

std::string Decimal(int32_t value) {
  return std::to_string(value);
}

// Selection index of a list with `count` entries, or -1 (no selection) for one it lacks.
int ListIndex(int32_t stored, int count) {
  return stored >= 0 && stored < count ? stored : -1;
}

// The largest capacity taken: person numbers are 16-bit words, so no terminal holds more.
// 65535 records of 29 bytes make an upload buffer of 1.9 MB.
constexpr int32_t kMaxRadku1 = 65535;

// Puts a value the program cannot work with right (`fixed`), with one log line.
template <typename T>
void Correct(T& value, T fixed, const char* name) {
  if (value == fixed) return;
  WriteErrorLog(std::string("Cfg_binary: ") + name + " " + Decimal(static_cast<int32_t>(value)) +
                " opraven na " + Decimal(static_cast<int32_t>(fixed)));
  value = fixed;
}

// Replaces a value the window could never have stored by the default, with one log line.
template <typename T>
void CorrectToDefault(T& value, T fallback, bool in_range, const char* name) {
  if (!in_range) Correct(value, fallback, name);
}

// The record's values that would make the program misbehave are put right and logged; every
// other value is used as stored, the way the window stored it. Kept as stored: the meal code
// counts (a count of 0 makes each record command end its batch on the division error, as it
// must rather than send meal bytes coded for counts the terminals were not set up with, and the
// meal arithmetic is done in a width no count overflows), and K_Baud1 (every value but 0-3
// means 19200 baud).
void CorrectRecord(CfgRecord& record) {
  const CfgRecord defaults = CfgRecord::Defaults();
  // 255 is what a save without a selection stores; the list and MasterWaitMs need an entry.
  CorrectToDefault(record.Delay_add, defaults.Delay_add, record.Delay_add < kDelayAddCount,
                   "Delay_add");
  // Without a selection no command would ever be sent.
  CorrectToDefault(record.Rep_write, defaults.Rep_write, record.Rep_write < kRepWriteCount,
                   "Rep_write");
  // The upload buffer is Radku1 records: it must have room, and need not hold more than a
  // terminal does (a larger count would only make the buffer larger, up to past 32 bits).
  CorrectToDefault(record.Radku1, defaults.Radku1, record.Radku1 > 0, "Radku1");
  if (record.Radku1 > kMaxRadku1) Correct(record.Radku1, kMaxRadku1, "Radku1");
  // A Port byte of 32 or more stays: the terminal table finds no port for it and shows the
  // terminal's port as not open, which is what the operator has to see and correct.
}

int32_t LineTimeOrDefault(int32_t value, const char* name, int32_t fallback) {
  if (value >= 0 && value <= kMaxLineTimeUs) return value;
  WriteErrorLog(std::string("Test_binary: ") + name + " " + Decimal(value) + " odmitnut, pouzito " +
                Decimal(fallback));
  return fallback;
}

int32_t BaudRateOf(int32_t k_baud) {
  // Compared unsigned, so a missing selection (-1) gives the fastest rate.
  switch (static_cast<uint32_t>(k_baud)) {
    case 0:
      return 1200;
    case 1:
      return 2400;
    case 2:
      return 4800;
    case 3:
      return 9600;
    default:
      return 19200;
  }
}

// An edit's integer for the save; on failure `error` names the control.
std::optional<int32_t> ControlInteger(const std::string& text, const char* control,
                                      std::string& error) {
  const auto value = ParseInteger(text);
  if (!value) error = NotAnInteger(text, control);
  return value;
}

// A line time typed into Edit2 or Edit3.
std::optional<int32_t> LineTimeFromEdit(const std::string& text, const char* control,
                                        std::string& error) {
  const auto value = ControlInteger(text, control, error);
  if (value && (*value < 0 || *value > kMaxLineTimeUs)) {
    error = Decimal(*value) + CzechText(TextId::LineTimeOutOfRange) + " (" + control + ")";
    return std::nullopt;
  }
  return value;
}

}  // namespace

CfgRecord CfgRecord::Defaults() {
  CfgRecord record;
  record.Adr = {1, 0, 0, 0};
  record.Pripojen = {1, 0, 0, 0};
  record.K_Baud1 = 4;
  record.Radku1 = 2500;
  record.MxSn1 = 4;
  record.MxVec1 = 6;
  record.CCode1 = 1;
  record.Kredit1 = 1;
  PutFileName(record.InSoubor, "request.cfg");
  PutFileName(record.OutSoubor, "output.txt");
  record.Rep_write = 0;
  record.Priority_set = 1;
  record.Delay_add = 20;
  return record;
}

std::array<uint8_t, CfgRecord::kSize> CfgRecord::Encode() const {
  std::array<uint8_t, kSize> bytes{};
  for (int k = 0; k < 4; ++k) {
    bytes[3 * k] = Adr[k];
    bytes[3 * k + 1] = Port[k];
    bytes[3 * k + 2] = Pripojen[k];
  }
  PutInt32(&bytes[12], K_Baud1);
  PutInt32(&bytes[16], Radku1);
  PutInt32(&bytes[20], MxSn1);
  PutInt32(&bytes[24], MxVec1);
  bytes[28] = CCode1;
  bytes[29] = DT_use1;
  bytes[30] = Kredit1;
  for (int i = 0; i < kNameSize; ++i) {
    bytes[31 + i] = static_cast<uint8_t>(InSoubor[i]);
    bytes[46 + i] = static_cast<uint8_t>(OutSoubor[i]);
  }
  bytes[62] = Rep_write;
  bytes[63] = Priority_set;
  bytes[64] = Delay_add;
  return bytes;
}

CfgRecord CfgRecord::Decode(const std::array<uint8_t, kSize>& bytes) {
  CfgRecord record;
  for (int k = 0; k < 4; ++k) {
    record.Adr[k] = bytes[3 * k];
    record.Port[k] = bytes[3 * k + 1];
    record.Pripojen[k] = bytes[3 * k + 2];
  }
  record.K_Baud1 = GetInt32(&bytes[12]);
  record.Radku1 = GetInt32(&bytes[16]);
  record.MxSn1 = GetInt32(&bytes[20]);
  record.MxVec1 = GetInt32(&bytes[24]);
  record.CCode1 = bytes[28];
  record.DT_use1 = bytes[29];
  record.Kredit1 = bytes[30];
  for (int i = 0; i < kNameSize; ++i) {
    record.InSoubor[i] = static_cast<char>(bytes[31 + i]);
    record.OutSoubor[i] = static_cast<char>(bytes[46 + i]);
  }
  record.Rep_write = bytes[62];
  record.Priority_set = bytes[63];
  record.Delay_add = bytes[64];
  return record;
}

std::string CfgRecord::InSouborText() const {
  return TextUpToZero(InSoubor);
}
std::string CfgRecord::OutSouborText() const {
  return TextUpToZero(OutSoubor);
}

CfgRecord LoadSettings(const std::string& ini_path, SettingsForm& form) {
  std::string why;
  std::optional<IniFile> file = IniFile::ReadFrom(ini_path, &why);
  if (!file) {
    WriteErrorLog("Soubor nastaveni nelze precist, plati vychozi hodnoty: " +
                  platform::TextFromPath(ini_path) + " (" + why + ")");
    file.emplace();
  }
  const IniFile& ini = *file;

  // A short record is someone else's or a damaged one: all defaults, none of its bytes.
  CfgRecord record = CfgRecord::Defaults();
  const std::vector<uint8_t> cfg = ReadByteRecord(ini, "Cfg_binary");
  if (cfg.size() >= CfgRecord::kSize) {
    std::array<uint8_t, CfgRecord::kSize> bytes;
    std::copy_n(cfg.begin(), CfgRecord::kSize, bytes.begin());
    record = CfgRecord::Decode(bytes);
  }
  CorrectRecord(record);

  Parita = ReadBool(ini, "Parita", false);

  const std::vector<uint8_t> timing = ReadByteRecord(ini, "Test_binary");
  if (timing.size() >= kTimingSize) {
    TxLeadUs = LineTimeOrDefault(GetInt32(&timing[0]), "TxLeadUs", kDefaultTxLeadUs);
    TxTailUs = LineTimeOrDefault(GetInt32(&timing[4]), "TxTailUs", kDefaultTxTailUs);
  } else {
    TxLeadUs = kDefaultTxLeadUs;
    TxTailUs = kDefaultTxTailUs;
  }

  form.Write_error_repeat = ReadBool(ini, "Neuspech_konec", true);
  // The start directory is a file-system path; PATH_data is text, as the file holds it.
  PATH_data = ini.Value(kSection, "PATH_data").value_or(platform::TextFromPath(StartDirectory));
  BINARY_output = ReadBool(ini, "BINARY_output", true);
  Cekani_na_data = ReadInteger(ini, "Cekani_na_data", kDefaultCekaniNaData);
  if (Cekani_na_data < 0 || Cekani_na_data > kMaxCekaniNaData) {
    // A negative wait has no limit: a data command without an upload would hang the program.
    WriteErrorLog("Cekani_na_data " + Decimal(Cekani_na_data) + " opraven na " +
                  Decimal(kDefaultCekaniNaData));
    Cekani_na_data = kDefaultCekaniNaData;
  }

  form.Path_data = PATH_data;
  form.Write_bin_output = BINARY_output;

  CCode1 = record.CCode1 != 0;
  DT_use1 = record.DT_use1 != 0;
  Kredit1 = record.Kredit1 != 0;
  MxSn1 = record.MxSn1;
  MxVec1 = record.MxVec1;

  RecordSize = DT_use1 ? kRecordSizeWithTime : kRecordSizePlain;
  DataBufferSize = record.Radku1 * RecordSize;
  BaudRate = BaudRateOf(record.K_Baud1);
  return record;
}

void ShowSettings(const CfgRecord& record, SettingsForm& form) {
  for (int k = 0; k < 4; ++k) {
    form.Adr[k] = Decimal(record.Adr[k]);
    form.Port[k] = ListIndex(record.Port[k], kPortCount);
    form.Pripojen[k] = record.Pripojen[k] != 0;
  }
  form.K_Baud1 = ListIndex(record.K_Baud1, kBaudCount);
  form.Mark1 = Parita;
  form.CCode1 = record.CCode1 != 0;
  form.DT_use1 = record.DT_use1 != 0;
  form.Kredit1 = record.Kredit1 != 0;
  form.Radku1 = Decimal(record.Radku1);
  form.MxSn1 = Decimal(record.MxSn1);
  form.MxVec1 = Decimal(record.MxVec1);
  form.InSoubor = record.InSouborText();
  form.OutSoubor = record.OutSouborText();
  form.Rep_write = ListIndex(record.Rep_write, kRepWriteCount);
  form.Delay_add = ListIndex(record.Delay_add, kDelayAddCount);
  form.Edit2 = Decimal(TxLeadUs);
  form.Edit3 = Decimal(TxTailUs);
  // Without a selection there is no entry to read: MasterWaitMs keeps its value, as it does
  // when the operator leaves the list without one.
  if (form.Delay_add >= 0) MasterWaitMs = kDelayAddStepMs * form.Delay_add + kMasterWaitBaseMs;
  form.Priority_set = record.Priority_set != 0;
}

namespace {
SaveOutcome Refused(SaveOutcome& outcome) {
  outcome.refused = true;
  return outcome;
}
}  // namespace

SaveOutcome SaveSettings(const std::string& ini_path, const SettingsForm& form,
                         DataFolderCheck check) {
  SaveOutcome outcome;
  // The controls are read in the original's order: a bad text stops the save where it is met,
  // so Parita, taken after the lists, is already set when Radku1 turns out to be bad.
  CfgRecord record;
  static constexpr const char* kAdrNames[4] = {"Adr1", "Adr2", "Adr3", "Adr4"};
  for (int k = 0; k < 4; ++k) {
    const auto adr = ControlInteger(form.Adr[k], kAdrNames[k], outcome.error);
    if (!adr) return Refused(outcome);
    record.Adr[k] = static_cast<uint8_t>(*adr);
  }
  for (int k = 0; k < 4; ++k) record.Port[k] = static_cast<uint8_t>(form.Port[k]);
  for (int k = 0; k < 4; ++k) record.Pripojen[k] = form.Pripojen[k] ? 1 : 0;
  record.K_Baud1 = form.K_Baud1;
  Parita = form.Mark1;
  record.CCode1 = form.CCode1 ? 1 : 0;
  record.DT_use1 = form.DT_use1 ? 1 : 0;
  record.Kredit1 = form.Kredit1 ? 1 : 0;
  const auto radku = ControlInteger(form.Radku1, "Radku1", outcome.error);
  if (!radku) return Refused(outcome);
  const auto mx_sn = ControlInteger(form.MxSn1, "MxSn1", outcome.error);
  if (!mx_sn) return Refused(outcome);
  const auto mx_vec = ControlInteger(form.MxVec1, "MxVec1", outcome.error);
  if (!mx_vec) return Refused(outcome);
  record.Radku1 = *radku;
  record.MxSn1 = *mx_sn;
  record.MxVec1 = *mx_vec;
  PutFileName(record.InSoubor, form.InSoubor);
  PutFileName(record.OutSoubor, form.OutSoubor);
  record.Rep_write = static_cast<uint8_t>(form.Rep_write);
  record.Delay_add = static_cast<uint8_t>(form.Delay_add);
  record.Priority_set = form.Priority_set ? 1 : 0;

  // The edits may hold a half-typed value; the working times are what the line really uses.
  std::array<uint8_t, kTimingSize> timing{};
  PutInt32(&timing[0], TxLeadUs);
  PutInt32(&timing[4], TxTailUs);

  const std::string failed = CzechText(TextId::SettingsNotSaved) + platform::TextFromPath(ini_path);
  std::string why;
  std::optional<IniFile> ini = IniFile::ReadFrom(ini_path, &why);
  if (!ini) {
    // Writing over a file we could not read would lose its other sections.
    WriteErrorLog("Soubor nastaveni nelze precist, neulozen: " + platform::TextFromPath(ini_path) +
                  " (" + why + ")");
    outcome.error = failed;
    return outcome;
  }
  ini->SetValue(kSection, "Cfg_binary", HexText(record.Encode()));
  ini->SetValue(kSection, "Test_binary", HexText(timing));
  ini->SetValue(kSection, "Parita", Parita ? "1" : "0");
  ini->SetValue(kSection, "Neuspech_konec", form.Write_error_repeat ? "1" : "0");
  ini->SetValue(kSection, "PATH_data", form.Path_data);
  ini->SetValue(kSection, "BINARY_output", form.Write_bin_output ? "1" : "0");
  // Only ever edited in the file, so the save puts back what the start-up read.
  ini->SetValue(kSection, "Cekani_na_data", Decimal(Cekani_na_data));
  if (!ini->SaveTo(ini_path)) {
    WriteErrorLog("Soubor nastaveni nelze zapsat: " + platform::TextFromPath(ini_path));
    outcome.error = failed;
    return outcome;
  }
  outcome.saved = true;
  if (check == DataFolderCheck::AfterSave) CheckDataFolder(form.Path_data);
  return outcome;
}

const SettingsLists& SettingsListEntries() {
  static const SettingsLists lists = [] {
    SettingsLists l;
    for (int i = 1; i <= kPortCount; ++i) l.Port.push_back("COM" + Decimal(i));
    for (int k = 0; k < kBaudCount; ++k) l.K_Baud1.push_back(Decimal(BaudRateOf(k)));
    for (int n = 1; n <= kRepWriteCount; ++n) l.Rep_write.push_back(Decimal(n));
    for (int k = 0; k < kDelayAddCount; ++k) l.Delay_add.push_back(Decimal(kDelayAddStepMs * k));
    return l;
  }();
  return lists;
}

std::string DelayAddChange(const SettingsForm& form) {
  if (ListIndex(form.Delay_add, kDelayAddCount) < 0) return NotAnInteger("", "Delay_add");
  MasterWaitMs = kDelayAddStepMs * form.Delay_add + kMasterWaitBaseMs;
  return "";
}

std::string Edit2Change(const SettingsForm& form) {
  std::string error;
  const auto lead = LineTimeFromEdit(form.Edit2, "Edit2", error);
  if (!lead) return error;
  TxLeadUs = *lead;
  const auto tail = LineTimeFromEdit(form.Edit3, "Edit3", error);
  if (!tail) return error;
  TxTailUs = *tail;
  return "";
}
