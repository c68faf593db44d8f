/*
 * Holds the settings as globals, set to their defaults during static initialisation, and builds
 * data file paths from them. The initialiser stands below PATH_data because the reset clears that
 * string, which must already be constructed.
 */
#include "config/working_settings.h"

#include "platform/file_names.h"

bool Parita;
int32_t TxLeadUs;
int32_t TxTailUs;
int32_t BaudRate;
int32_t MasterWaitMs;
int32_t Cekani_na_data;
int32_t RecordSize;
int32_t DataBufferSize;
bool CCode1;
bool DT_use1;
bool Kredit1;
int32_t MxSn1;
int32_t MxVec1;
std::string PATH_data;
bool BINARY_output;
std::string StartDirectory;

void ResetWorkingSettings() {
  Parita = false;
  TxLeadUs = 50;
  TxTailUs = 6700;
  BaudRate = 19200;
  MasterWaitMs = 120;
  Cekani_na_data = 200;
  RecordSize = 24;
  // Room for 2500 records of 24 bytes; depends on RecordSize.
  DataBufferSize = 60000;
  CCode1 = true;
  DT_use1 = false;
  Kredit1 = true;
  MxSn1 = 4;
  MxVec1 = 6;
  PATH_data.clear();
  BINARY_output = true;
}

namespace {
// The defaults hold from the first instruction of the program on.
[[maybe_unused]] const bool defaults_loaded = (ResetWorkingSettings(), true);
}  // namespace

std::string DataFolder() {
  // Compared as CP1250 text, where characters may have been lost; returning StartDirectory itself
  // keeps the folder's real name.
  if (PATH_data.empty() || PATH_data == platform::TextFromPath(StartDirectory)) {
    return StartDirectory;
  }
  return platform::PathFromText(PATH_data);
}

std::string DataFilePath(const std::string& cp1250_name) {
  return DataFolder() + "/" + platform::PathFromText(cp1250_name);
}
