// The program's fixed Czech texts, each in one place. They are written here in UTF-8 and
// handed out as CP1250, the program's inner text, converted once on first use.
#pragma once

#include <string>

enum class TextId {
  MealCountZeroEncoding,  // the meal counts make the encoding divide by zero
  MealCountZeroDecoding,  // the meal counts make the decoding divide by zero
  BadBreakfastCode,
  BadDinnerCode,
  BadRecordUpload,  // printf format: the byte count
  MemoryCapacityExceeded,
  RaiseMemoryCapacity,
  StartProgramu,
  StopProgramu,
  PortLine,  // "COM%d %s" with the COM number and PortOpened or PortNotOpened
  PortOpened,
  PortNotOpened,
  TermMaster,  // the TERM lines: printf format, the terminal number
  TermSlave,
  TermNoAnswer,
  TermPortClosed,
  PortByteOutOfRange,  // printf format: the terminal number
  UsbLatencyTimer,     // printf format: the COM number, the latency in ms
  CaptionPozor,
  CaptionPozorStars,
  NoPortOpen,
  AlreadyRunning,
  CannotDeleteRequest,
  CommandTooLong,  // printf format: the line's length
  BalloonSending,
  BalloonStartTitle,
  BalloonWdtTitle,
  CannotOpenFile,      // printf format: the file's path
  SettingsNotSaved,    // followed by the settings file's path
  LineTimeOutOfRange,  // after the value typed
  WatcherBusyTryAgain,
  DeviceLost,        // printf format: the COM number, the device, the system's reason
  DeviceBack,        // printf format: the COM number, the device
  ApplicationTitle,  // the caption of ShowMessage boxes
  CaptionVarovani,
  RestartPrompt,  // after a save: the settings take effect after a restart
  ExitQuestion,
  CommandFileTitle,  // the command-file dialog and its two kinds of file
  CommandFileKindCfg,
  CommandFileKindBat,
  BuildDate,  // the About tab
  CaptionPotvrzeni,
  CreateFolderQuestion,  // the folder picker: printf format, the folder typed
  RequestInterrupted,    // printf format: commands done, commands in all, report lines
  RequestEndedByError,   // printf format: the error, then as RequestInterrupted
  JournalSetAside,       // printf format: where it was put, why it cannot be read
  SettingsFileInUse,     // printf format: the settings file's path
  SettingsFileMissing,   // printf format: the settings file's path
  DataFolderMissing,     // printf format: the folder
  DataFolderUnusable,    // printf format: the folder, the system's reason
  DataFolderNotAFolder,  // printf format: the folder
  DataFolderReadOnly,    // printf format: the folder, the system's reason
  RequestWatchUnavailable,  // printf format: the data folder, the system's reason
  PriorityRefused,          // printf format: the system's reason
  RequestWithoutJournal,    // printf format: the journal's path, the reason
  JournalNotRemoved,        // printf format: the journal's path, the system's reason
  LogNotWritable,           // printf format: the error log's path, the system's reason
  SettingsNotSavable,       // printf format: the settings file's path, the system's reason
  GiveWriteAccess,          // after LogNotWritable and SettingsNotSavable
  Count,
};

const std::string& CzechText(TextId id);

// A text whose printf format takes one or two strings (%s), filled in (CP1250 like the text).
std::string CzechLine(TextId id, const std::string& first, const std::string& second = {});
