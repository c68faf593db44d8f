/*
 * Adds up a request's time-out in seconds, line by line, over a fixed base.
 */
#include "app/request_client/request_timeout.h"

#include <algorithm>
#include <string>
#include <vector>

#include "automation/command_file.h"
#include "terminal/orvane.h"

namespace {

constexpr double kBaseS = 60;
constexpr double kPerAttemptS = 10;
constexpr double kBitsPerByte = 10;
constexpr double kUploadMargin = 1.25;

}  // namespace

double DefaultTimeoutS(std::string_view request_bytes, const LineFigures& line) {
  const double attempts = std::max(line.attempts, 1);
  // 72500 bytes at 1200 baud give 1.25 * 10 * 72500 / 1200, about 755 s; a baud of zero or less
  // adds no upload time.
  const double upload_s = line.baud > 0 ? kUploadMargin * kBitsPerByte *
                                              std::max<int32_t>(line.upload_bytes, 0) / line.baud
                                        : 0;
  double total = kBaseS;
  for (const std::string& command : SplitCommandLines(request_bytes)) {
    // A TERM line is not empty, so it adds its attempts too.
    if (command.empty()) continue;
    total += attempts * kPerAttemptS;
    if (IsDataCommand(command)) total += attempts * upload_s;
  }
  return total;
}
