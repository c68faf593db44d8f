// The system calls of the Windows serial driver, in one record: the real functions by default,
// and in tests a scripted device that answers as the various serial drivers do (a refused
// time-out, a read that completes at once with nothing, an error for an unplugged adapter),
// which Wine's serial layer on a pseudo-terminal never does.
#pragma once

#include <windows.h>

// ERROR_NO_SUCH_DEVICE ("a device which does not exist was specified"), which MinGW-w64's
// headers do not name; some USB serial drivers answer with it once unplugged.
constexpr DWORD kErrorNoSuchDevice = 433;

struct Win32CommCalls {
  decltype(&::CreateFileW) CreateFileW;
  decltype(&::CloseHandle) CloseHandle;
  decltype(&::SetupComm) SetupComm;
  decltype(&::SetCommMask) SetCommMask;
  decltype(&::GetCommState) GetCommState;
  decltype(&::SetCommState) SetCommState;
  decltype(&::SetCommTimeouts) SetCommTimeouts;
  decltype(&::ReadFile) ReadFile;
  decltype(&::WriteFile) WriteFile;
  decltype(&::GetOverlappedResult) GetOverlappedResult;
  decltype(&::CancelIoEx) CancelIoEx;
  decltype(&::ClearCommError) ClearCommError;
  decltype(&::PurgeComm) PurgeComm;
  decltype(&::EscapeCommFunction) EscapeCommFunction;
  decltype(&::SetCommBreak) SetCommBreak;
  decltype(&::ClearCommBreak) ClearCommBreak;
  decltype(&::GetCommModemStatus) GetCommModemStatus;
};

// The system's own functions.
const Win32CommCalls& RealWin32CommCalls();

// The calls the driver makes from now on (null: the real ones); returns the ones replaced.
// A port keeps talking through the calls it was opened with.
const Win32CommCalls* UseWin32CommCalls(const Win32CommCalls* calls);
