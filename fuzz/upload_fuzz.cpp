// Any bytes as a terminal's upload after a 'P' command, for both record sizes (24 bytes, and 29
// with date and time): the whole receive on a scripted line on the virtual clock (end on silence
// or on a beacon, overflow of a small buffer), the raw dump, and the report lines.
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/working_settings.h"
#include "fuzz/fuzz_support.h"
#include "platform/virtual_clock.h"
#include "serial/ser_port.h"
#include "serial/testing/scripted_driver.h"
#include "terminal/orvane.h"

namespace {

constexpr uint64_t kMs = 1'000'000;  // virtual nanoseconds
// A small buffer, so that long inputs overflow it.
constexpr int32_t kCapacityRecords = 40;

struct Decoding {
  bool dt;  // DT_use1: 29-byte records
  bool ccode;
  int32_t breakfasts;  // MxSn1
  int32_t dinners;     // MxVec1
};

constexpr std::array<Decoding, 4> kDecodings = {{
    {false, true, 4, 6},
    {true, true, 4, 6},
    {false, false, -3, INT32_MIN},
    {true, false, INT32_MAX, 1},
}};

void ReceiveUnder(const Decoding& decoding, const std::vector<uint8_t>& upload,
                  platform::RecordingDesk& desk) {
  DT_use1 = decoding.dt;
  CCode1 = decoding.ccode;
  MxSn1 = decoding.breakfasts;
  MxVec1 = decoding.dinners;
  RecordSize = DT_use1 ? 29 : 24;
  DataBufferSize = kCapacityRecords * RecordSize;
  CodingErrorFlag = false;
  desk.results.clear();

  platform::ScopedVirtualClock clock;
  testing_serial::ScriptedDriver driver(*clock);
  testing_serial::ScriptedLine& line = driver.Line(0);
  // The terminal acknowledges the command, then sends the upload.
  line.on_write = [&line, &clock, &upload](const std::vector<uint8_t>&) {
    line.Arrive(clock->NowNs() + 15 * kMs, {0x06});
    if (!upload.empty()) line.Arrive(clock->NowNs() + 20 * kMs, upload);
  };
  TSer_Port port(0, 19200);
  TOrvane terminal(&port, 1);
  terminal.Slave = true;

  std::string text = "P";
  const bool accepted = terminal.RunCommand(text);

  FUZZ_CHECK(terminal.ReceivedBytes >= 0 && terminal.ReceivedBytes <= DataBufferSize);
  FUZZ_CHECK(accepted == (text == "P"));  // a wrong length marks the command for a repeat
  FUZZ_CHECK(desk.results.size() <= static_cast<size_t>(terminal.RecordCount));
  for (const std::string& report : desk.results) FUZZ_CHECK(report.size() < 200);
  FUZZ_CHECK(desk.results_visible);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::FreshProcessState state;
  const std::vector<uint8_t> upload(data, data + size);
  for (const Decoding& decoding : kDecodings) ReceiveUnder(decoding, upload, state.Desk());
  CodingErrorFlag = false;
  return 0;
}
