/*
 * Answers empty for every path, so callers treat no settings file as a service's.
 */
#include "app/service_folder.h"

std::string ServiceWorkFolder(const std::string&) {
  return "";
}

std::string ServiceWorkFolderIn(const std::string&, const std::string&, const std::string&) {
  return "";
}

std::string ServiceName(const std::string&) {
  return "";
}
