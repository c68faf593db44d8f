// Any bytes as a settings file for the INI codec. The input's first line (up to its first CR or
// LF) is also a value to set: a value is one line of text, as the window's edits give it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "station/ini_file.h"

namespace {

struct Key {
  const char* section;
  const char* name;
};

// The keys the program reads, and two it never does.
constexpr std::array<Key, 10> kKeys = {{
    {"Konfigurace", "Cfg_binary"},
    {"Konfigurace", "Test_binary"},
    {"Konfigurace", "Parita"},
    {"Konfigurace", "Neuspech_konec"},
    {"Konfigurace", "PATH_data"},
    {"Konfigurace", "BINARY_output"},
    {"Konfigurace", "Cekani_na_data"},
    {"Porty", "COM1"},
    {"Porty", "COM32"},
    {"Jine", "Klic"},
}};

std::array<std::optional<std::string>, kKeys.size()> AllValues(const IniFile& ini) {
  std::array<std::optional<std::string>, kKeys.size()> values;
  for (size_t k = 0; k < kKeys.size(); ++k) values[k] = ini.Value(kKeys[k].section, kKeys[k].name);
  return values;
}

// Setting one key reads back as the value set and leaves every other key as it was.
void CheckSetValue(IniFile& ini, size_t k, std::string_view value) {
  auto expected = AllValues(ini);
  ini.SetValue(kKeys[k].section, kKeys[k].name, value);
  expected[k] = std::string(value);
  FUZZ_CHECK(AllValues(ini) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::FreshProcessState state;
  const std::string_view bytes = fuzzing::AsText(data, size);
  IniFile ini(bytes);

  // What a save writes reads back as the same file.
  const std::string contents = ini.Contents();
  FUZZ_CHECK(IniFile(contents).Contents() == contents);
  const std::string path = state.File("kalmira.ini");
  FUZZ_CHECK(ini.SaveTo(path));
  const auto saved = IniFile::ReadFrom(path);
  FUZZ_CHECK(saved.has_value() && saved->Contents() == contents);

  const std::string_view value = bytes.substr(0, bytes.find_first_of("\r\n"));
  CheckSetValue(ini, 4, value);           // PATH_data: a key the file usually has
  CheckSetValue(ini, 8, value);           // COM32: usually a new key in [Porty]
  CheckSetValue(ini, 9, "/srv/kalmira");  // usually a new section
  CheckSetValue(ini, 0, "");              // an empty value is a value
  FUZZ_CHECK(IniFile(ini.Contents()).Contents() == ini.Contents());
  return 0;
}
