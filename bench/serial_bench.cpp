// Figures of the serial layer on a pseudo-terminal, as ratios measured in this one run:
//  1. CPU over wall time of a 2-second TSer_Port::ReadByte wait on a silent line, alone and in
//     the main loop, beside one blocking poll() of 2 s (the limit) and a plain polling loop;
//  2. TSer_Port::DelayUs overshoot (median, 99th percentile) and CPU over wall at the line's
//     lead and tail times;
//  3. TSer_Port::WriteBlock + TSer_Port::ReadByte throughput for 1 MB through the pty (echoed
//     back by the master side), in bytes per CPU-second.
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/measure.h"
#include "platform/clock.h"
#include "platform/event_wait.h"
#include "platform/main_loop.h"
#include "platform/message_pump.h"
#include "serial/comm_port.h"
#include "serial/ser_port.h"

namespace {

using bench::Measure;
using bench::Span;

void SilentLineWait(TSer_Port& port, int master) {
  constexpr int kWaitMs = 2000;
  int got = port.ReadByte(1);  // the code paths warm: their first page faults are no wait
  // The serial layer alone: the wait blocks on the port's descriptor.
  Span alone = Measure(RUSAGE_THREAD, [&] { got = port.ReadByte(kWaitMs); });
  // As the program runs it: the main loop's wait, with its wake-up and signal descriptors and
  // a timer of 1 s (the watchdog's display) on top of the port's, and the loop as the pump.
  Span in_loop;
  {
    static platform::MainLoop* loop = nullptr;
    platform::MainLoop main_loop;
    loop = &main_loop;
    main_loop.CatchTerminationSignals([] {});
    main_loop.AddTimer(
        1000, [] {}, true);
    platform::EventWait* previous_wait = platform::UseEventWait(&main_loop);
    platform::MessagePump previous_pump = platform::SetMessagePump([] { loop->DispatchPending(); });
    main_loop.DispatchPending();
    in_loop = Measure(RUSAGE_THREAD, [&] { got = port.ReadByte(kWaitMs); });
    platform::SetMessagePump(previous_pump);
    platform::UseEventWait(previous_wait);
  }
  // The limit: one blocking poll() for the whole time.
  Span limit = Measure(RUSAGE_THREAD, [&] {
    pollfd p{master, POLLIN, 0};
    poll(&p, 1, kWaitMs);
  });
  // What a wait costs that asks for the queue count in a loop without blocking.
  Span reference = Measure(RUSAGE_THREAD, [&] {
    const uint32_t deadline = platform::TickMs() + kWaitMs;
    int waiting = 0;
    while (!platform::TickReached(platform::TickMs(), deadline)) {
      ioctl(master, FIONREAD, &waiting);
      if (waiting > 0) break;
    }
  });
  std::printf("1. ReadByte(%d) on a silent line: result %d after %.3f s\n", kWaitMs, got,
              alone.wall);
  std::printf(
      "   CPU/wall  ours %.5f (serial layer alone) %.5f (in the main loop, with a 1 s timer)\n"
      "             one blocking poll() of 2 s %.5f   plain polling loop %.4f   (target <= 0.002)"
      "\n",
      alone.Ratio(), in_loop.Ratio(), limit.Ratio(), reference.Ratio());
}

void DelayAccuracy() {
  std::printf("2. DelayUs overshoot over the requested time\n");
  Span all;
  for (uint32_t us : {50u, 6700u, 11700u}) {
    const int rounds = us < 1000 ? 2000 : 400;
    std::vector<double> overshoot;
    Span span = Measure(RUSAGE_THREAD, [&] {
      for (int i = 0; i < rounds; ++i) {
        const uint64_t start = platform::Counter();
        TSer_Port::DelayUs(us);
        overshoot.push_back(static_cast<double>(platform::Counter() - start) / 1e3 - us);
      }
    });
    std::sort(overshoot.begin(), overshoot.end());
    const double median = overshoot[overshoot.size() / 2];
    const double p99 = overshoot[overshoot.size() * 99 / 100];
    std::printf("   %6u us x %4d: median %6.1f us  p99 %6.1f us  CPU/wall %.3f\n", us, rounds,
                median, p99, span.Ratio());
    all.wall += span.wall;
    all.cpu += span.cpu;
  }
  std::printf(
      "   CPU/wall over all delays %.3f   (targets: median <= 20 us, p99 <= 100 us, "
      "CPU/wall <= 0.25)\n",
      all.Ratio());
}

void Throughput(TSer_Port& port, int master) {
  constexpr size_t kTotal = 1 << 20;
  constexpr unsigned kBlock = 100;  // about a frame
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    uint8_t buffer[4096];
    while (!stop) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      ssize_t n = read(master, buffer, sizeof buffer);
      for (ssize_t off = 0; n > 0 && off < n;) {
        ssize_t put = write(master, buffer + off, static_cast<size_t>(n - off));
        if (put > 0) off += put;
      }
    }
  });

  std::vector<uint8_t> block(kBlock);
  size_t moved = 0;
  size_t mismatches = 0;
  Span span = Measure(RUSAGE_SELF, [&] {
    for (size_t sent = 0; sent < kTotal; sent += kBlock) {
      for (unsigned i = 0; i < kBlock; ++i) block[i] = static_cast<uint8_t>(sent + i);
      if (!port.WriteBlock(block.data(), kBlock)) break;
      for (unsigned i = 0; i < kBlock; ++i) {
        int byte = port.ReadByte(1000);
        if (byte < 0) return;
        if (byte != block[i]) ++mismatches;
        ++moved;
      }
    }
  });
  stop = true;
  echo.join();
  std::printf(
      "3. WriteBlock + ReadByte through the pty: %zu bytes (%zu wrong) in %.2f s wall, "
      "%.2f s CPU\n",
      moved, mismatches, span.wall, span.cpu);
  std::printf("   %.0f bytes per CPU-second, %.0f bytes per wall second\n", moved / span.cpu,
              moved / span.wall);
}

}  // namespace

int main() {
  int master = -1;
  int slave = -1;
  char name[128] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  const std::string device = name;
  SetPortDeviceResolver([&](int) { return device; });
  TSer_Port port(0, 19200);
  if (!port.Opened) {
    std::fprintf(stderr, "could not open %s\n", name);
    return 1;
  }
  std::printf("Serial benchmark on %s\n", name);
  SilentLineWait(port, master);
  DelayAccuracy();
  Throughput(port, master);
  port.Close();
  close(slave);
  close(master);
  return 0;
}
