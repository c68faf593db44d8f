/*
 * Checks the registry of open ports, the storing of line parameters and the timed reads, writes
 * and delays, the timed ones in virtual time so that their ends can be compared exactly. A test
 * scripts a line (when bytes arrive, how much it accepts), drives the port through its Ops table
 * or the free functions, then compares the result, Count, Status and the clock. Under CountingHook
 * the waits advance one millisecond per hook call; the last test installs PumpMessages, under
 * which they jump straight to the next happening. IdleHook, the port allocator, the event wait and
 * the message pump outlive a test, so each replacement is undone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/event_wait.h"
#include "platform/message_pump.h"
#include "platform/virtual_clock.h"
#include "serial/comm_port.h"
#include "serial/line_settings.h"
#include "serial/testing/scripted_driver.h"

namespace {

using testing_serial::ScriptedDriver;
using testing_serial::ScriptedLine;

constexpr uint64_t kMs = 1'000'000;  // virtual nanoseconds

// Both counters sit outside the fixture because the hook is a plain function that receives only
// the port; the fixture's constructor resets them for each test.
int hook_calls = 0;
int hook_fails_after = -1;  // negative: the hook never ends a wait
// The waits return the hook's own value to their caller, and the timed read and buffer write also
// record it in Status, so the tests look for exactly this number.
constexpr int kHookStop = -77;

// With hook_fails_after = 3, calls 1 to 3 return 0 and call 4 returns kHookStop; with 0 the very
// first call stops the wait.
int CountingHook(CommPort*) {
  ++hook_calls;
  return hook_fails_after >= 0 && hook_calls > hook_fails_after ? kHookStop : 0;
}

// Every timing test runs with the 32-bit tick a quarter of a second before its wrap.
class CommPortTest : public ::testing::Test {
 protected:
  CommPortTest() {
    hook_calls = 0;
    hook_fails_after = -1;
    saved_hook_ = IdleHook;
    IdleHook = CountingHook;
  }
  ~CommPortTest() override { IdleHook = saved_hook_; }

  // Asking the driver for the line first puts a device behind the index; an open without that step
  // ends in PORT_ERR_NOT_FOUND. The port's Status is left for the test to check.
  CommPort* Open(int index = 0) {
    driver_.Line(index);
    return OpenCommPort(index, 19200, 'N', 8, 1);
  }
  ScriptedLine& Line(int index = 0) { return driver_.Line(index); }
  uint64_t Now() { return clock_->NowNs(); }

  // NowNs() starts at 0 while the tick starts at 0xFFFFFF00, so the tick wraps 256 ms into a test
  // and only longer waits cross it. Must stay declared before driver_, which is built from it.
  platform::ScopedVirtualClock clock_{0xFFFFFF00u};
  ScriptedDriver driver_{*clock_};

 private:
  IdleHookFn saved_hook_;
};

// Collects the ports from the head of the list through Next. A port linked in twice could make the
// list circular, and this walk would then never end.
std::vector<CommPort*> Registry() {
  std::vector<CommPort*> ports;
  for (CommPort* p = OpenPorts; p != nullptr; p = p->Next) ports.push_back(p);
  return ports;
}

TEST_F(CommPortTest, PortWithoutDeviceAnswersNotSupportedToAllButCloseAndClearError) {
  // Opened directly, since Open() would create the line. A failed open still returns a usable port
  // object that keeps the index asked for.
  CommPort* port = OpenCommPort(5, 19200, 'N', 8, 1);  // no line behind COM6
  ASSERT_EQ(port->Status, PORT_ERR_NOT_FOUND);
  EXPECT_EQ(port->PortIndex, 5);

  uint8_t byte = 0;
  // The last four entries are free functions rather than Ops members: they must hand the refusal
  // on at once instead of taking it for an empty or full queue.
  const std::vector<std::pair<const char*, std::function<int()>>> operations = {
      {"ReadChar", [&] { return port->Ops.ReadChar(port); }},
      {"Reserved1", [&] { return port->Ops.Reserved1(port); }},
      {"WriteChar", [&] { return port->Ops.WriteChar(port, 'A'); }},
      {"SetParameters", [&] { return port->Ops.SetParameters(port, 9600, 'N', 8, 1); }},
      {"UseXonXoff", [&] { return port->Ops.UseXonXoff(port, 1); }},
      {"UseRtsCts", [&] { return port->Ops.UseRtsCts(port, 1); }},
      {"UseDtrDsr", [&] { return port->Ops.UseDtrDsr(port, 1); }},
      {"SetDtr", [&] { return port->Ops.SetDtr(port, 1); }},
      {"SetRts", [&] { return port->Ops.SetRts(port, 1); }},
      {"TxFree", [&] { return port->Ops.TxFree(port); }},
      {"TxCount", [&] { return port->Ops.TxCount(port); }},
      {"RxFree", [&] { return port->Ops.RxFree(port); }},
      {"RxCount", [&] { return port->Ops.RxCount(port); }},
      {"ClearTx", [&] { return port->Ops.ClearTx(port); }},
      {"WriteBuffer", [&] { return port->Ops.WriteBuffer(port, &byte, 1); }},
      {"ReadBuffer", [&] { return port->Ops.ReadBuffer(port, &byte, 1); }},
      {"SendBreak", [&] { return port->Ops.SendBreak(port, 10); }},
      {"ModemStatus", [&] { return port->Ops.ModemStatus(port); }},
      {"LineStatus", [&] { return port->Ops.LineStatus(port); }},
      {"ClearLineStatus", [&] { return port->Ops.ClearLineStatus(port); }},
      {"Reserved2", [&] { return port->Ops.Reserved2(port); }},
      {"TimedReadChar", [&] { return TimedReadChar(port, 100); }},
      {"TimedWriteBuffer", [&] { return TimedWriteBuffer(port, &byte, 1, 100); }},
      {"FlushRx", [&] { return FlushRx(port); }},
      {"RxEmpty", [&] { return RxEmpty(port); }},
  };
  for (const auto& [name, call] : operations) {
    // Status keeps an earlier error, so without this the check after the call would pass on what
    // the previous operation left behind.
    port->Ops.ClearError(port);
    EXPECT_EQ(call(), PORT_ERR_NOT_SUPPORTED) << name;
    EXPECT_EQ(port->Status, PORT_ERR_NOT_SUPPORTED) << name;
  }

  std::vector<std::string> dump;
  EXPECT_EQ(port->Ops.DumpState(port, [&](const std::string& l) { dump.push_back(l); }),
            PORT_ERR_NOT_SUPPORTED);
  EXPECT_EQ(dump, (std::vector<std::string>{"Port dump not supported for this driver", ""}));

  port->Ops.ClearError(port);
  EXPECT_EQ(port->Status, PORT_OK);
  EXPECT_EQ(port->Ops.ClosePort(port), PORT_OK);
  EXPECT_TRUE(Registry().empty());
}

TEST_F(CommPortTest, RegistryKeepsNewestFirstAndCloseAllEmptiesIt) {
  CommPort* first = Open(0);
  CommPort* second = Open(1);
  CommPort* third = Open(2);
  EXPECT_EQ(Registry(), (std::vector<CommPort*>{third, second, first}));

  // Taking out the middle port shows that its newer neighbour is linked on to the older one.
  EXPECT_EQ(second->Ops.ClosePort(second), PORT_OK);
  EXPECT_EQ(Registry(), (std::vector<CommPort*>{third, first}));
  EXPECT_FALSE(Line(1).is_open);

  CloseAllPorts();
  EXPECT_TRUE(Registry().empty());
  EXPECT_FALSE(Line(0).is_open);
  EXPECT_FALSE(Line(2).is_open);
}

void* NoMemory(std::size_t) {
  return nullptr;
}
int allocations_left = 0;
void* MemoryForOnly(std::size_t size) {
  // The count drops below zero on refused calls, which keeps refusing until a test sets it again.
  return allocations_left-- > 0 ? std::calloc(1, size) : nullptr;
}

TEST_F(CommPortTest, ExhaustedMemoryHandsOutTheOneFailedPortWithoutCorruptingTheRegistry) {
  CommPort* real = Open(0);
  // The setter returns the allocator it replaces. Only this first result is kept; the later switch
  // to MemoryForOnly ignores its own, so that saved still names the original.
  PortAllocator saved = SetPortAllocator(NoMemory);
  CommPort* failed = OpenCommPort(1, 19200, 'N', 8, 1);
  CommPort* again = OpenCommPort(2, 19200, 'N', 8, 1);

  allocations_left = 1;  // the port object, but not its driver part
  SetPortAllocator(MemoryForOnly);
  CommPort* half = OpenCommPort(3, 19200, 'N', 8, 1);
  SetPortAllocator(saved);

  EXPECT_EQ(failed, FailedPortObject());
  EXPECT_EQ(again, failed);
  EXPECT_EQ(half, failed);
  EXPECT_EQ(failed->Status, PORT_ERR_NO_MEMORY);
  EXPECT_EQ(failed->PortIndex, -1);
  EXPECT_EQ(failed->PortType, -1);
  // Three failed opens leave one entry. Linking the shared object in again while it is already at
  // the head would point its Next at itself.
  EXPECT_EQ(Registry(), (std::vector<CommPort*>{failed, real}));

  // Closing it takes it out of the registry without freeing it; the sweep still ends.
  EXPECT_EQ(failed->Ops.ClosePort(failed), PORT_OK);
  EXPECT_EQ(Registry(), (std::vector<CommPort*>{real}));
  SetPortAllocator(NoMemory);
  EXPECT_EQ(OpenCommPort(4, 19200, 'N', 8, 1), failed);  // handed out again after its close
  SetPortAllocator(saved);
  EXPECT_EQ(Registry(), (std::vector<CommPort*>{failed, real}));
  CloseAllPorts();
  EXPECT_TRUE(Registry().empty());
}

// Settings are stored one after another, and a refusal leaves the earlier ones in place, so the
// expected values depend on which argument is refused.
TEST(LineSettingsTest, StoresWhatItAcceptsBeforeARefusal) {
  struct Case {
    int baud;
    char parity;
    int stop_bits;
    int result;
    uint32_t stored_baud;
    uint8_t stored_parity;
  };
  const Case cases[] = {
      {19200, 'n', 1, PORT_OK, 19200, NOPARITY},
      {19200, 'M', 2, PORT_OK, 19200, MARKPARITY},
      {9600, 'e', 1, PORT_OK, 9600, EVENPARITY},
      {115200, 'O', 1, PORT_OK, 115200, ODDPARITY},
      {4800, 's', 1, PORT_OK, 4800, SPACEPARITY},
      {115201, 'M', 1, PORT_ERR_BAUD, 1200, NOPARITY},       // nothing stored
      {9600, 'X', 1, PORT_ERR_PARITY, 9600, NOPARITY},       // rate stored, parity not
      {9600, 'M', 3, PORT_ERR_STOP_BITS, 9600, MARKPARITY},  // rate and parity stored
  };
  for (const Case& c : cases) {
    LineSettings line{};
    // Start values that differ from the requested ones, so an untouched field can be told from a
    // stored one. Parity starts at zero from the braces, which is why the refused rate expects
    // NOPARITY although 'M' was asked for.
    line.BaudRate = 1200;
    line.ByteSize = 7;
    EXPECT_EQ(StoreLineParameters(line, c.baud, c.parity, 8, c.stop_bits), c.result) << c.baud;
    EXPECT_EQ(line.BaudRate, c.stored_baud) << c.baud << c.parity;
    EXPECT_EQ(line.Parity, c.stored_parity) << c.baud << c.parity;
    // The byte size is already stored when parity or stop bits are refused; only a refused rate
    // leaves the 7.
    EXPECT_EQ(line.ByteSize, c.result == PORT_ERR_BAUD ? 7 : 8);
  }
  LineSettings fresh{};
  PrepareOpenedLine(fresh, 1050);
  // A quarter of the queue size for both limits: 1050 / 4 = 262.5, with the fraction dropped.
  EXPECT_EQ(fresh.XonLim, 262);
  EXPECT_EQ(fresh.XoffLim, 262);
}

TEST_F(CommPortTest, TimedReadCharWaitsForTheByteOrTheTimeOut) {
  CommPort* port = Open();

  EXPECT_EQ(TimedReadChar(port, 0), PORT_ERR_RX_EMPTY);
  EXPECT_EQ(hook_calls, 1);  // a time-out of 0 still runs the hook once
  EXPECT_EQ(Now(), 0u);

  EXPECT_EQ(TimedReadChar(port, 5), PORT_ERR_RX_EMPTY);
  EXPECT_EQ(Now(), 5 * kMs);

  // Due at 7.5 ms, between two whole milliseconds, to show that the wait does not round up. The
  // bytes 0xFF and 0x00 must come back as 255 and 0, since negative results are errors.
  Line().Arrive(Now() + 2 * kMs + 500'000, {0xFF, 0x00});
  const uint64_t start = Now();
  EXPECT_EQ(TimedReadChar(port, 200), 0xFF);
  EXPECT_EQ(Now() - start, 2 * kMs + 500'000);  // seen the moment it arrived
  EXPECT_EQ(TimedReadChar(port, 0), 0x00);
  // The two time-outs above returned PORT_ERR_RX_EMPTY, yet an empty line is not recorded in
  // Status.
  EXPECT_EQ(port->Status, PORT_OK);
}

TEST_F(CommPortTest, TimedReadCharWithoutLimitEndsOnlyByTheHookAcrossTheTickWrap) {
  CommPort* port = Open();
  // Calls 1 to 1000 each let a millisecond pass and call 1001 stops the wait, hence exactly 1000
  // ms on the clock.
  hook_fails_after = 1000;  // a second of waiting, through the wrap of the tick
  EXPECT_EQ(TimedReadChar(port, -1), kHookStop);
  EXPECT_EQ(port->Status, kHookStop);
  EXPECT_EQ(Now(), 1000 * kMs);
}

TEST_F(CommPortTest, TimedWriteBufferGathersPartialWritesAndKeepsTheEarlierStatus) {
  CommPort* port = Open();
  // Successive attempts take 3, 0 and 4 bytes, which leaves 4 of the 11 for the line to take
  // afterwards. The attempt that takes nothing must not end the write, and Count must give the
  // sum.
  Line().accept = {3, 0, 4};
  port->Status = PORT_ERR_TX_FULL;  // recorded by an earlier write

  const std::vector<uint8_t> block = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(TimedWriteBuffer(port, block.data(), 11, 200), PORT_OK);
  EXPECT_EQ(port->Count, 11u);
  EXPECT_EQ(Line().Sent(), block);
  EXPECT_EQ(port->Status, PORT_ERR_TX_FULL);  // a later success does not clear it
  port->Ops.ClearError(port);
  EXPECT_EQ(port->Status, PORT_OK);
}

TEST_F(CommPortTest, TimedWriteBufferGivesUpAtItsTimeOut) {
  CommPort* port = Open();
  // The scripted 2 bytes are taken in spite of the refusal time, which applies once the list is
  // used up.
  Line().accept = {2};
  Line().refuse_until_ns = 10'000 * kMs;
  const uint8_t block[5] = {1, 2, 3, 4, 5};

  EXPECT_EQ(TimedWriteBuffer(port, block, 5, 0), PORT_ERR_TX_FULL);  // one attempt only
  EXPECT_EQ(Now(), 0u);
  EXPECT_EQ(port->Count, 2u);

  port->Ops.ClearError(port);
  EXPECT_EQ(TimedWriteBuffer(port, block, 5, 200), PORT_ERR_TX_FULL);
  EXPECT_EQ(Now(), 200 * kMs);
  // Count covers a single call: the 2 bytes taken by the first call are not carried over.
  EXPECT_EQ(port->Count, 0u);
  EXPECT_EQ(port->Status, PORT_ERR_TX_FULL);
}

TEST_F(CommPortTest, TimedWriteBufferWithoutLimitEndsOnlyByTheHook) {
  CommPort* port = Open();
  Line().refuse_until_ns = UINT64_MAX;
  hook_fails_after = 500;
  const uint8_t byte = 0x55;
  EXPECT_EQ(TimedWriteBuffer(port, &byte, 1, -1), kHookStop);
  EXPECT_EQ(port->Status, kHookStop);
  EXPECT_EQ(Now(), 500 * kMs);
}

TEST_F(CommPortTest, TimedWriteCharLeavesNoTraceInStatus) {
  CommPort* port = Open();
  Line().refuse_until_ns = 10 * kMs;
  // The line refuses until 10 ms, so this call gives up at 5 ms and the next succeeds at 10 ms,
  // well inside its 50. Unlike TimedWriteBuffer, the time-out is returned but not kept in Status.
  EXPECT_EQ(TimedWriteChar(port, 0x1AB, 5), PORT_ERR_TX_FULL);
  EXPECT_EQ(Now(), 5 * kMs);
  EXPECT_EQ(TimedWriteChar(port, 0x1AB, 50), PORT_OK);
  EXPECT_EQ(Now(), 10 * kMs);
  EXPECT_EQ(Line().Sent(), std::vector<uint8_t>{0xAB});  // the low 8 bits
  EXPECT_EQ(port->Status, PORT_OK);
}

TEST_F(CommPortTest, FlushRxDiscardsEverythingWaiting) {
  CommPort* port = Open();
  EXPECT_EQ(RxEmpty(port), 1);
  Line().Arrive(0, std::vector<uint8_t>(150, 0x42));
  EXPECT_EQ(RxEmpty(port), 0);
  EXPECT_EQ(FlushRx(port), PORT_OK);
  EXPECT_EQ(RxEmpty(port), 1);
  EXPECT_EQ(port->Count, 0u);
}

TEST_F(CommPortTest, DelayMsRunsTheHookUntilTheTimeOrItsRefusal) {
  CommPort* port = Open();
  EXPECT_EQ(DelayMs(port, 30), PORT_OK);
  EXPECT_EQ(Now(), 30 * kMs);
  EXPECT_EQ(hook_calls, 30);
  // The counter already stands at 30, so calls 31 to 33 pass and call 34 stops the delay, 3 ms
  // after it began.
  hook_fails_after = hook_calls + 3;
  EXPECT_EQ(DelayMs(port, 30), kHookStop);
  EXPECT_EQ(Now(), 33 * kMs);
}

// The program's events as the waits see them: each wait jumps the virtual clock to the next
// event (or to its own time-out) and says which it was.
class ScriptedEvents final : public platform::EventWait {
 public:
  // Installs itself as the event wait for its lifetime and remembers the former one. The times are
  // absolute and must be in ascending order, since only the front one is ever looked at.
  ScriptedEvents(platform::VirtualClock& clock, std::vector<uint64_t> at_ns)
      : clock_(clock), at_ns_(std::move(at_ns)), previous_(platform::UseEventWait(this)) {}
  ~ScriptedEvents() override { platform::UseEventWait(previous_); }

  // The descriptor and readiness are ignored, so only an event or the time-out ends a wait. Events
  // at or before the present are dropped first, so one that ended a wait is not reported again.
  platform::WaitEnd Wait(platform::Descriptor, platform::Readiness, int timeout_ms) override {
    ++waits;
    const uint64_t limit =
        timeout_ms < 0 ? UINT64_MAX : clock_.NowNs() + uint64_t(timeout_ms) * kMs;
    while (!at_ns_.empty() && at_ns_.front() <= clock_.NowNs()) at_ns_.erase(at_ns_.begin());
    // An event that falls exactly on the deadline counts as a time-out.
    if (!at_ns_.empty() && at_ns_.front() < limit) {
      clock_.AdvanceTo(at_ns_.front());
      return platform::WaitEnd::Events;
    }
    clock_.AdvanceTo(limit);
    return platform::WaitEnd::TimedOut;
  }

  int waits = 0;

 private:
  platform::VirtualClock& clock_;
  std::vector<uint64_t> at_ns_;
  platform::EventWait* previous_;
};

int pumped = 0;

// With the default hook a wait sleeps until its line, an event or its deadline: a silent line
// costs one wait whatever the time-out, and each event runs the message pump once.
TEST_F(CommPortTest, WithTheDefaultHookWaitsSleepUntilTheLineAnEventOrTheDeadline) {
  // Needs no undoing here: the fixture's destructor puts back the hook that was set before the
  // test.
  IdleHook = PumpMessages;
  pumped = 0;
  const platform::MessagePump saved = platform::SetMessagePump([] { ++pumped; });
  CommPort* port = Open();

  EXPECT_EQ(TimedReadChar(port, 2000), PORT_ERR_RX_EMPTY);
  EXPECT_EQ(Now(), 2000 * kMs);
  EXPECT_EQ(Line().input_waits, 1);
  EXPECT_EQ(pumped, 2);  // before the wait and after it

  // The clock stands at 2000 ms, so the byte is due at 2700 ms, and the unlimited read must end
  // right there after a single further wait on the line.
  Line().Arrive(Now() + 700 * kMs, {0x06});
  EXPECT_EQ(TimedReadChar(port, -1), 0x06);
  EXPECT_EQ(Now(), 2700 * kMs);
  EXPECT_EQ(Line().input_waits, 2);

  {
    // Events at 2703 and 2710 ms split the 300 ms delay into waits of 3, 7 and 290 ms. The inner
    // block restores the former event wait as soon as these checks are done.
    ScriptedEvents events(*clock_, {Now() + 3 * kMs, Now() + 10 * kMs});
    pumped = 0;
    const uint64_t start = Now();
    EXPECT_EQ(DelayMs(port, 300), PORT_OK);
    EXPECT_EQ(Now() - start, 300 * kMs);
    EXPECT_EQ(events.waits, 3);  // until each event, then until the end
    EXPECT_EQ(pumped, 3);
  }
  platform::SetMessagePump(saved);
}

}  // namespace
