// Any bytes as the settings file: the start-up load (Cfg_binary and Test_binary records, plain
// values, the corrections it logs), what the configuration tabs then show, the port devices,
// and a save of what was loaded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/working_settings.h"
#include "fuzz/fuzz_support.h"
#include "platform/testing/temp_folder.h"
#include "station/port_settings.h"
#include "station/settings_store.h"

namespace {

// Loads the file as the program starts up and fills the tabs as the window does.
SettingsForm LoadAndShow(const std::string& path) {
  SettingsForm form;
  const CfgRecord record = LoadSettings(path, form);
  ShowSettings(record, form);
  return form;
}

// Whatever the file held, the working settings are ones the program can run with.
void CheckWorkingSettings() {
  FUZZ_CHECK(RecordSize == 24 || RecordSize == 29);
  FUZZ_CHECK(DataBufferSize > 0 && DataBufferSize % RecordSize == 0);
  FUZZ_CHECK(TxLeadUs >= 0 && TxLeadUs <= 1000000);
  FUZZ_CHECK(TxTailUs >= 0 && TxTailUs <= 1000000);
  FUZZ_CHECK(BaudRate == 1200 || BaudRate == 2400 || BaudRate == 4800 || BaudRate == 9600 ||
             BaudRate == 19200);
  FUZZ_CHECK(MasterWaitMs >= 40 && MasterWaitMs <= 40 + 4 * 59);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::FreshProcessState state;
  const std::string path = state.File("kalmira.ini");
  fuzzing::WriteFile(path, fuzzing::AsText(data, size));

  const SettingsForm form = LoadAndShow(path);
  CheckWorkingSettings();
  for (int com : {1, 32}) PortDeviceFromSettings(path, com);

  // What was loaded can be saved as it stands ("Uložit CFG" right after the start), and a
  // second round of load and save finds nothing left to change.
  FUZZ_CHECK(SaveSettings(path, form).saved);
  const std::string first_save = platform_testing::ReadWholeFile(path);
  FUZZ_CHECK(SaveSettings(path, LoadAndShow(path)).saved);
  CheckWorkingSettings();
  FUZZ_CHECK(platform_testing::ReadWholeFile(path) == first_save);
  return 0;
}
