// The process-wide working settings that many layers read. The settings store loads them once
// at start-up from the INI file and keeps a few in step with the window; until then, and for
// every key the file lacks, they hold these defaults.
#pragma once

#include <cstdint>
#include <string>

extern bool Parita;             // MARK parity on every port opened (else none)
extern int32_t TxLeadUs;        // µs after switching the line to transmit
extern int32_t TxTailUs;        // base µs after a block before switching back to receive
extern int32_t BaudRate;        // line speed of every port
extern int32_t MasterWaitMs;    // line silence after which a listener stops waiting
extern int32_t Cekani_na_data;  // ms to wait for the first byte of an upload
extern int32_t RecordSize;      // bytes per uploaded record: 24, or 29 with date and time
extern int32_t DataBufferSize;  // each terminal's upload buffer: capacity × RecordSize
extern bool CCode1;             // meal-coding variant
extern bool DT_use1;            // 29-byte records with date and time
extern bool Kredit1;            // credit field in 'Q' commands
extern int32_t MxSn1;           // number of breakfast code values
extern int32_t MxVec1;          // number of dinner code values
extern std::string PATH_data;   // data folder, CP1250 text; empty means the start directory
extern bool BINARY_output;      // dump every upload to "binarni.bin"

// The working directory when the program started: the folder of the error log and the default
// of PATH_data. Captured once at start-up; not a setting.
extern std::string StartDirectory;

// The data folder as the file system names it: StartDirectory when PATH_data is empty or is the
// start directory itself (its default, whatever characters the folder's name has), else
// PATH_data in the file system's encoding.
std::string DataFolder();
// A file of the data folder by its name from the settings (CP1250), for the file system.
std::string DataFilePath(const std::string& cp1250_name);

// Puts every working setting back to its default (start-up state; tests).
void ResetWorkingSettings();
