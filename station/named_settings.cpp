/*
 * Turns the settings form into name and text pairs and takes such a text back into the form.
 * ListSettings and SetByName mirror each other: list selections are kept as zero-based indexes
 * while the text shows the chosen item, so one converts index to text and the other text to index.
 * SetByName checks a value before storing it, so a refused one leaves the form as it was and comes
 * back as an error text. Cekani_na_data bypasses the form and is read from and written to the
 * global working setting. Nothing here touches the disk; saving is left to the caller.
 */
#include "station/named_settings.h"

#include <array>
#include <charconv>
#include <functional>
#include <optional>

#include "config/working_settings.h"
#include "platform/cp1250.h"
#include "platform/file_names.h"

namespace {

// The position in this array is what K_Baud1 holds, so "9600" is index 3. Reordering the rates
// would change the meaning of an index already in the form.
constexpr std::array<const char*, 5> kRates = {"1200", "2400", "4800", "9600", "19200"};
constexpr int kPortCount = 32;
constexpr int kRepWriteCount = 9;
constexpr int kDelayAddCount = 60;
// Delay_add holds a count of these steps: 60 entries from 0 up to 59 * 4 = 236.
constexpr int kDelayAddStep = 4;
constexpr int kFileNameLength = 12;
constexpr int32_t kMaxCekaniNaData = 60'000;  // as the start-up accepts it

// The text must be a number from its first character to its last: "", "12x", " 5" and "+5" all
// give nullopt, as does a number too large for int. A minus sign is accepted, so callers test the
// lower bound themselves.
std::optional<int> Whole(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Both bounds are inclusive. Only the number is judged; callers that keep the text store it as
// typed, so "007" stays "007".
bool InRange(const std::string& text, int low, int high) {
  const std::optional<int> n = Whole(text);
  return n && *n >= low && *n <= high;
}

std::string Flag(bool on) {
  return on ? "1" : "0";
}

// "-1" in a list is no selection: shown empty.
std::string ListItem(int index, int count, const std::function<std::string(int)>& item) {
  // The bounds are tested before `item` runs, so a callback may index an array without its own
  // check.
  return index >= 0 && index < count ? item(index) : "";
}

// The name with its terminal number 1..4 cut off, or -1 when it has none.
int TerminalOf(const std::string& name, const std::string& stem) {
  // Exactly one character may follow the stem: "Adr3" gives 2, while "Adr", "Adr0", "Adr5" and
  // "Adr12" give -1.
  if (name.size() != stem.size() + 1 || name.compare(0, stem.size(), stem) != 0) return -1;
  const char digit = name.back();
  return digit >= '1' && digit <= '4' ? digit - '1' : -1;
}

std::string Refused(const std::string& name, const std::string& value, const std::string& want) {
  return name + "=" + value + ": " + want;
}

// `field` changes only when the value is accepted, and `error` only when it is refused.
bool SetFlag(bool& field, const std::string& name, const std::string& value, std::string& error) {
  if (value != "0" && value != "1") {
    error = Refused(name, value, "expected 0 or 1");
    return false;
  }
  field = value == "1";
  return true;
}

}  // namespace

std::vector<NamedSetting> ListSettings(const SettingsForm& form) {
  std::vector<NamedSetting> list;
  for (int k = 0; k < 4; ++k) {
    const std::string n = std::to_string(k + 1);
    list.push_back({"Adr" + n, form.Adr[k]});
    // The index counts from 0 and the name from 1, so index 2 is shown as "COM3".
    list.push_back({"Port" + n, ListItem(form.Port[k], kPortCount,
                                         [](int i) { return "COM" + std::to_string(i + 1); })});
    list.push_back({"Pripojen" + n, Flag(form.Pripojen[k])});
  }
  list.push_back({"K_Baud1", ListItem(form.K_Baud1, kRates.size(), [](int i) {
                    return std::string(kRates[static_cast<size_t>(i)]);
                  })});
  list.push_back({"Radku1", form.Radku1});
  list.push_back({"MxSn1", form.MxSn1});
  list.push_back({"MxVec1", form.MxVec1});
  list.push_back({"CCode1", Flag(form.CCode1)});
  list.push_back({"DT_use1", Flag(form.DT_use1)});
  list.push_back({"Kredit1", Flag(form.Kredit1)});
  // The form keeps file names in CP1250, so they are converted to the UTF-8 that a NamedSetting
  // carries.
  list.push_back({"InSoubor", platform::Cp1250ToUtf8(form.InSoubor)});
  list.push_back({"OutSoubor", platform::Cp1250ToUtf8(form.OutSoubor)});
  list.push_back({"Rep_write", ListItem(form.Rep_write, kRepWriteCount,
                                        [](int i) { return std::to_string(i + 1); })});
  list.push_back({"Priority_set", Flag(form.Priority_set)});
  list.push_back({"Delay_add", ListItem(form.Delay_add, kDelayAddCount,
                                        [](int i) { return std::to_string(kDelayAddStep * i); })});
  list.push_back({"TxLeadUs", form.Edit2});
  list.push_back({"TxTailUs", form.Edit3});
  list.push_back({"Parita", Flag(form.Mark1)});
  list.push_back({"Neuspech_konec", Flag(form.Write_error_repeat)});
  // PATH_data is CP1250 text; shown as the file system names the folder.
  list.push_back({"PATH_data", platform::PathFromText(form.Path_data)});
  list.push_back({"BINARY_output", Flag(form.Write_bin_output)});
  list.push_back({"Cekani_na_data", std::to_string(Cekani_na_data)});
  return list;
}

std::string SetByName(SettingsForm& form, const std::string& name, const std::string& value) {
  std::string error;
  // Numbered names are tried first. TerminalOf gives -1 for another stem, and the chain then moves
  // on to the next one; `k` is the zero-based place in the form's arrays.
  if (const int k = TerminalOf(name, "Adr"); k >= 0) {
    if (!InRange(value, 0, 255)) return Refused(name, value, "expected 0 to 255");
    form.Adr[k] = value;
  } else if (const int k = TerminalOf(name, "Port"); k >= 0) {
    // The prefix is matched with its case, so "com3" is refused. "COM3" leaves "3", which is
    // stored as index 2.
    const std::optional<int> n =
        value.size() > 3 && value.compare(0, 3, "COM") == 0 ? Whole(value.substr(3)) : std::nullopt;
    if (!n || *n < 1 || *n > kPortCount) return Refused(name, value, "expected COM1 to COM32");
    form.Port[k] = *n - 1;
  } else if (const int k = TerminalOf(name, "Pripojen"); k >= 0) {
    // A refusal from SetFlag is not returned here but left in `error`, which the last line of the
    // function hands back.
    SetFlag(form.Pripojen[k], name, value, error);
  } else if (name == "K_Baud1") {
    // Rates are compared as text, not as numbers, so "09600" is refused although it has the value
    // of a listed rate.
    int index = -1;
    for (size_t i = 0; i < kRates.size(); ++i) {
      if (value == kRates[i]) index = static_cast<int>(i);
    }
    if (index < 0) return Refused(name, value, "expected 1200, 2400, 4800, 9600 or 19200");
    form.K_Baud1 = index;
  } else if (name == "Radku1") {
    // Beyond these the start-up would put the default back.
    if (!InRange(value, 1, 65535)) return Refused(name, value, "expected 1 to 65535");
    form.Radku1 = value;
  } else if (name == "MxSn1" || name == "MxVec1") {
    if (!InRange(value, 1, 255)) return Refused(name, value, "expected 1 to 255");
    (name == "MxSn1" ? form.MxSn1 : form.MxVec1) = value;
  } else if (name == "CCode1") {
    SetFlag(form.CCode1, name, value, error);
  } else if (name == "DT_use1") {
    SetFlag(form.DT_use1, name, value, error);
  } else if (name == "Kredit1") {
    SetFlag(form.Kredit1, name, value, error);
  } else if (name == "InSoubor" || name == "OutSoubor") {
    const std::string text = platform::Utf8ToCp1250(value);
    // The length is measured after the conversion because CP1250 takes one byte per character.
    // Measured in UTF-8, a name with accented letters would reach the limit of 12 too early.
    if (text.empty() || text.size() > kFileNameLength) {
      return Refused(name, value, "expected a file name of 1 to 12 characters");
    }
    (name == "InSoubor" ? form.InSoubor : form.OutSoubor) = text;
  } else if (name == "Rep_write") {
    const std::optional<int> n = Whole(value);
    if (!n || *n < 1 || *n > kRepWriteCount) return Refused(name, value, "expected 1 to 9");
    form.Rep_write = *n - 1;
  } else if (name == "Priority_set") {
    SetFlag(form.Priority_set, name, value, error);
  } else if (name == "Delay_add") {
    const std::optional<int> n = Whole(value);
    // The remainder test refuses values between steps, such as 22 (22 % 4 = 2). The last test
    // bounds the index: 236 / 4 = 59 passes, 240 / 4 = 60 does not.
    if (!n || *n < 0 || *n % kDelayAddStep != 0 || *n / kDelayAddStep >= kDelayAddCount) {
      return Refused(name, value, "expected 0, 4, 8 ... 236");
    }
    form.Delay_add = *n / kDelayAddStep;
  } else if (name == "TxLeadUs") {
    form.Edit2 = value;
  } else if (name == "TxTailUs") {
    form.Edit3 = value;
  } else if (name == "Parita") {
    SetFlag(form.Mark1, name, value, error);
  } else if (name == "Neuspech_konec") {
    SetFlag(form.Write_error_repeat, name, value, error);
  } else if (name == "PATH_data") {
    form.Path_data = platform::TextFromPath(value);
  } else if (name == "BINARY_output") {
    SetFlag(form.Write_bin_output, name, value, error);
  } else if (name == "Cekani_na_data") {
    const std::optional<int> n = Whole(value);
    if (!n || *n < 0 || *n > kMaxCekaniNaData) return Refused(name, value, "expected 0 to 60000");
    // This takes effect at once, even if the caller then discards the form.
    Cekani_na_data = *n;
  } else {
    return name + ": no such setting (kalmira --show-settings lists them)";
  }
  // Still empty unless a SetFlag call above refused its value.
  return error;
}
