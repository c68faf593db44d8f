#include "serial/open_failure.h"

#include <cerrno>
#include <cstring>

std::string OpenFailureAdvice(int system_error) {
  switch (system_error) {
    case EACCES:
    case EPERM:
      return "permission denied — add the user to the dialout group (then log in again)";
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "no such device — check that the adapter is plugged in and the device named by "
             "COMn in [Porty]";
    case EBUSY:
    case EWOULDBLOCK:
      return "busy: another program holds it — close that program (fuser names it)";
    case 0:
      return "not opened (no reason known)";
    default:
      return SystemErrorWords(system_error);
  }
}

std::string SystemErrorWords(int system_error) {
  return std::strerror(system_error);
}
