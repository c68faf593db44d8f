// CPU over wall time of a 2-second wait on a silent line, through the Win32 serial driver, on a
// scripted device for each way a driver may answer the wait's read: kept waiting (as the
// built-in driver does), refused time-outs, and time-outs ignored (the read completes at once
// with nothing). Run under Wine: wine build-win/bench/silent_wait_bench.exe [SECONDS]
#include <cstdio>
#include <cstdlib>

#include "serial/comm_port.h"
#include "serial/testing/scripted_com_calls.h"

namespace {

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
           1e7;
  };
  return seconds(kernel) + seconds(user);
}

double WallSeconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Measure(const char* name, bool refuse_timeouts, bool ignore_timeouts, int ms) {
  testing_serial::ScriptedComCalls calls;
  calls.Device().refuse_timeouts = refuse_timeouts;
  calls.Device().ignore_timeouts = ignore_timeouts;
  CommPort* port = OpenCommPort(2, 19200, 'N', 8, 1);
  const double cpu = ProcessCpuSeconds();
  const double wall = WallSeconds();
  const int rc = TimedReadChar(port, ms);
  const double cpu_used = ProcessCpuSeconds() - cpu;
  const double wall_used = WallSeconds() - wall;
  std::printf("%-34s wall %6.3f s  cpu %6.3f s  cpu/wall %.4f  reads %d  (answer %d)\n", name,
              wall_used, cpu_used, cpu_used / wall_used, calls.Device().reads, rc);
  CloseAllPorts();
}

}  // namespace

int main(int argc, char** argv) {
  const int ms = argc > 1 ? std::atoi(argv[1]) * 1000 : 2000;
  Measure("read kept waiting", false, false, ms);
  Measure("time-outs refused", true, false, ms);
  Measure("time-outs ignored (0-byte reads)", false, true, ms);
  return 0;
}
