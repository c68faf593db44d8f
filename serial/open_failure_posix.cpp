/*
 * Turns an errno value into Czech advice for the operator and falls back on strerror's wording for
 * numbers without advice of their own; 0 is taken as a failure of unknown reason, not as success.
 */
#include "serial/open_failure.h"

#include <cerrno>
#include <cstring>

std::string OpenFailureAdvice(int system_error) {
  switch (system_error) {
    case EACCES:
    case EPERM:
      return "přístup odepřen – přidejte uživatele do skupiny dialout (a znovu se přihlaste)";
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "zařízení neexistuje – zkontrolujte, že je převodník zapojen a že COMn v [Porty] "
             "jmenuje správné zařízení";
    case EBUSY:
    case EWOULDBLOCK:
      return "obsazeno jiným programem – ukončete jej (jmenuje ho fuser)";
    case 0:
      return "neotevřen (důvod neznámý)";
    default:
      return SystemErrorWords(system_error);
  }
}

std::string SystemErrorWords(int system_error) {
  // The text is copied into the returned string, since a later strerror call may overwrite its
  // buffer.
  return std::strerror(system_error);
}
