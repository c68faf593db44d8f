// A full upload through a pseudo-terminal from orvane-sim: 2500 persons of 24 bytes (60000
// bytes) paced at 19200 baud, 10 bits a byte. Prints, measured in this one run:
//  1. the command's time over the wire time of its 60000 bytes (31.25 s);
//  2. Kalmira's CPU time over wall time during the upload;
//  3. the time to decode the 2500 records into report lines.
// With KALMIRA_BENCH_TRACE=1 the line trace runs during the uploads (its file in the bench's
// folder; its size is printed), so the two runs compare the trace on and off.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "config/working_settings.h"
#include "launch/sim_process.h"
#include "platform/desk.h"
#include "serial/ser_port.h"
#include "terminal/line_trace.h"
#include "terminal/orvane.h"

int main() {
  constexpr int kPersons = 2500;
  constexpr double kWireSeconds = 60000.0 * 10 / 19200;

  ResetWorkingSettings();
  char folder[] = "/tmp/kalmira-upload-bench-XXXXXX";
  PATH_data = mkdtemp(folder);
  StartDirectory = PATH_data;
  platform::ScopedRecordingDesk desk;

  // Once with every byte handed over the instant it is complete (the harshest case: one
  // wake-up a byte), once as a PC's 16550 UART hands them over (groups of 8, or 4 byte times
  // after the last).
  bool ok = true;
  for (const char* fifo : {"1", "8"}) {
    SimProcess sim(ORVANE_SIM_BINARY, {"--term", "1:slave", "--persons", std::to_string(kPersons),
                                       "--baud", "19200", "--rx-fifo", fifo});
    if (!sim.Ready()) {
      std::fprintf(stderr, "orvane-sim did not start\n");
      return 1;
    }
    const std::string link = sim.LinkPath();
    SetPortDeviceResolver([link](int) { return link; });
    TSer_Port port(0, 19200);
    TOrvane terminal(&port, 1);
    if (!terminal.DetectMode(true)) {
      std::fprintf(stderr, "the simulated terminal did not answer\n");
      return 1;
    }
    const char* trace = std::getenv("KALMIRA_BENCH_TRACE");
    const bool traced = trace != nullptr && std::string(trace) == "1";
    if (traced && !StartLineTrace(PATH_data + "/trace.txt", kDefaultTraceRotateKB * 1024, nullptr)) {
      std::fprintf(stderr, "the trace file cannot be made\n");
      return 1;
    }
    std::printf("Upload of %d records of 24 bytes at 19200 baud, receiver FIFO %s, trace %s:\n",
                kPersons, fifo, traced ? "on" : "off");
    std::string command = "Y";
    bool acknowledged = false;
    desk->results.clear();
    const bench::Span upload =
        bench::Measure(RUSAGE_SELF, [&] { acknowledged = terminal.RunCommand(command); });
    ok = ok && acknowledged && terminal.RecordCount == kPersons;
    std::printf("1. 'Y': %s, %d bytes, %d records, %zu lines in %.3f s; wire time %.3f s\n",
                acknowledged ? "acknowledged" : "FAILED", terminal.ReceivedBytes,
                terminal.RecordCount, desk->results.size(), upload.wall, kWireSeconds);
    std::printf("   time over wire time %.4f   (target <= 1.01)\n", upload.wall / kWireSeconds);
    std::printf("2. CPU over wall during the upload %.4f (%.3f s CPU)   (target <= 0.02)\n",
                upload.Ratio(), upload.cpu);
    if (traced) {
      StopLineTrace();
      std::ifstream written(PATH_data + "/trace.txt", std::ios::binary | std::ios::ate);
      std::printf("   trace: %lld bytes\n", static_cast<long long>(written.tellg()));
    }
  }

  // The decoding alone, from the raw dump of the last upload.
  TOrvane terminal(nullptr, 1);
  std::ifstream dump(PATH_data + "/binarni.bin", std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(dump), {}};
  std::vector<double> times;
  for (int round = 0; round < 21; ++round) {
    std::copy(bytes.begin(), bytes.end(), terminal.UploadBuffer.begin());
    terminal.RecordCount = static_cast<int32_t>(bytes.size() / 24);
    desk->results.clear();
    times.push_back(bench::Measure(RUSAGE_THREAD, [&] { terminal.ReportRecords(24); }).wall);
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "3. decoding %d records into %zu lines: median %.2f ms, slowest %.2f ms of 21 "
      "(target <= 5 ms)\n",
      terminal.RecordCount, desk->results.size(), times[times.size() / 2] * 1e3,
      times.back() * 1e3);

  std::system(("rm -rf " + PATH_data).c_str());
  return ok ? 0 : 1;
}
