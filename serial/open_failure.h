// What the operator should do about a serial device that does not open: the system's reason
// for the failed open (CommPort::SystemError) in words, with the usual remedy.
#pragma once

#include <string>

// In the operator's Czech: "přístup odepřen – přidejte uživatele do skupiny dialout ...",
// "zařízení neexistuje – ...", "obsazeno jiným programem – ..."; other errors as the system
// words them. UTF-8.
std::string OpenFailureAdvice(int system_error);

// The driver's own words for why the line of a COM index failed to open or was lost, where the
// system's error number does not say it (a line reached over the network tells what the
// converter or its address did); empty otherwise. UTF-8, Czech.
std::string LineFailureWords(int port_index);

// The system's own words for one of its error numbers (CommPort::SystemError): FormatMessage
// on Windows, strerror elsewhere. UTF-8, without a closing full stop.
std::string SystemErrorWords(int system_error);
