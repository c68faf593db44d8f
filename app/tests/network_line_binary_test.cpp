// The real program on a line reached over the network: orvane-sim on a pty, ser2net serving
// that pty on the loop-back address as a raw TCP stream and as telnet(rfc2217), and Kalmira's
// COM1 naming one of them. The tests are skipped where ser2net is not installed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/tests/binary_fixture.h"
#include "app/tests/ser2net_process.h"
#include "platform/cp1250.h"

namespace {

using kalmira_e2e::Rig;
using kalmira_e2e::Ser2net;
using kalmira_e2e::Ser2netBinary;
using kalmira_e2e::Settings;
using kalmira_e2e::TerminalEntry;
using kalmira_e2e::WaitUntil;
using Reports = std::vector<std::string>;
using std::chrono::milliseconds;

constexpr TerminalEntry Connected(uint8_t address) {
  return {true, address, 1};
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

bool LogHasLineWith(const Rig& rig, const std::string& part) {
  for (const std::string& m : rig.Log()) {
    if (m.find(part) != std::string::npos) return true;
  }
  return false;
}

enum class Kind { Local, Raw, Rfc2217 };

// Settings whose COM1 is the simulated line itself or ser2net serving it.
Settings LineSettings(Kind kind, Ser2net* server, bool* started) {
  Settings settings;
  settings.terminals[0] = Connected(1);
  if (kind != Kind::Local) {
    settings.com1 = [kind, server, started](const std::string& link) {
      *started = server->Start(link);
      return kind == Kind::Raw ? server->Raw() : server->Telnet();
    };
  }
  return settings;
}

// A record whose meals travel raw (flags 0x80) and hold 0xFF, for person 255 (number bytes
// 00 FF) with card FFFFFFFF: 0xFF in the frames that go out and in the upload that comes back.
std::string RecordWithBytesFF() {
  const std::string meals1 = std::string(14, '\xFF') + std::string(28, '.');
  const std::string meals2 = "ab\xFF" "defghijklmn" + std::string(28, ',');
  return std::string("R0255FFFFFFFF\x80") + meals1 + meals2 + "NOVAK JAN     " +
         std::string(7, ' ');
}

// The output file with the terminal's clock (in the status line 'S' + YYMMDDWWhhmmss) blanked:
// it runs on between the runs compared.
std::string WithoutClock(std::string output) {
  for (std::size_t at = 0; at < output.size(); at = output.find("\r\n", at) + 2) {
    if (output[at] == 'S' && output.size() > at + 15) output.replace(at + 1, 14, 14, '#');
    if (output.find("\r\n", at) == std::string::npos) break;
  }
  return output;
}

class NetworkLineBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Ser2netBinary().empty()) GTEST_SKIP() << "ser2net is not installed";
  }
};

// The same batches through the local line, raw TCP and RFC 2217 give the same reports and the
// same output file, 0xFF bytes both ways included.
TEST_F(NetworkLineBinary, ABatchWithUploadsIsTheSameThroughEveryKindOfLine) {
  struct Outcome {
    Reports reports;
    std::string output;
    std::vector<std::string> log_tail;
  };
  auto run = [](Kind kind) {
    Ser2net server;
    bool started = kind == Kind::Local;
    Rig rig({"--term", "1:master"}, LineSettings(kind, &server, &started));
    Outcome outcome;
    EXPECT_TRUE(started && rig.Started());
    if (!rig.Started()) return outcome;
    outcome.reports = rig.Request(Lines({"TERM1", "S", "O11"}), 2);
    outcome.output = WithoutClock(rig.Read("output.txt"));
    const Reports more = rig.Request(Lines({"TERM1", RecordWithBytesFF(), "P255", "Y"}), 2);
    outcome.reports.insert(outcome.reports.end(), more.begin(), more.end());
    outcome.output += rig.Read("output.txt");
    EXPECT_EQ(rig.Read("mavlon.sta"), outcome.reports.back() + "\r\n");
    // Every frame reached the terminal whole and was acknowledged.
    for (const kalmira_e2e::Frame& f : rig.Commands()) EXPECT_EQ(f.fate, "ack") << f.note;
    const std::vector<std::string> log = rig.Log();
    outcome.log_tail.assign(log.begin() + 2, log.end());  // after the start and the file's name
    return outcome;
  };
  const Outcome local = run(Kind::Local);
  ASSERT_EQ(local.reports, (Reports{"1,0", "2,0", "1,0", "4,2"}));
  for (Kind kind : {Kind::Raw, Kind::Rfc2217}) {
    SCOPED_TRACE(kind == Kind::Raw ? "socket://" : "rfc2217://");
    const Outcome network = run(kind);
    EXPECT_EQ(network.reports, local.reports);
    EXPECT_EQ(network.output, local.output);
    EXPECT_EQ(network.log_tail, local.log_tail);
  }
}

// MARK parity is asked of the server like the rest of the line format; ser2net sets it and
// answers so, and the line works. (A server that answers another value than asked leaves the
// line closed: the network driver's own tests play such servers.)
TEST_F(NetworkLineBinary, MarkParityIsAskedOfTheServerAndTheLineWorks) {
  Ser2net server;
  bool started = false;
  Settings settings = LineSettings(Kind::Rfc2217, &server, &started);
  settings.more_settings = {"Parita=1"};
  Rig rig({"--term", "1:master", "--bits", "11"}, settings);
  ASSERT_TRUE(started && rig.Started());
  EXPECT_TRUE(LogHasLineWith(rig, "COM1 otev")) << rig.Read("errorlog.txt");
  EXPECT_EQ(rig.Request(Lines({"TERM1", "S"}), 2), (Reports{"1,0", "1,1"}));
}

// ser2net set up as plain Telnet refuses the COM Port Control option: the log says so, the line
// stays closed and nothing is sent to the terminal.
TEST_F(NetworkLineBinary, AConverterWithoutComPortControlRefusesTheOptionAndTheLogSaysSo) {
  Ser2net server;
  server.WithoutComPortControl();
  bool started = false;
  Rig rig({"--term", "1:master"}, LineSettings(Kind::Rfc2217, &server, &started));
  ASSERT_TRUE(started && rig.Started());
  EXPECT_TRUE(LogHasLineWith(rig, "COM1 neotev")) << rig.Read("errorlog.txt");
  const std::string refused =
      server.Telnet() + ": server nepřijal volbu RFC 2217 (COM Port Control)";
  EXPECT_TRUE(LogHasLineWith(rig, platform::Utf8ToCp1250(refused))) << rig.Read("errorlog.txt");
  EXPECT_TRUE(rig.Captured().empty());
}

// The converter goes away in the middle of the work and comes back: the loss is logged once,
// the line is reached again by itself, and the next request works without a restart.
TEST_F(NetworkLineBinary, AServerThatEndsAndStartsAgainIsReachedAgain) {
  for (Kind kind : {Kind::Raw, Kind::Rfc2217}) {
    SCOPED_TRACE(kind == Kind::Raw ? "socket://" : "rfc2217://");
    Ser2net server;
    bool started = false;
    Rig rig({"--term", "1:master"}, LineSettings(kind, &server, &started));
    ASSERT_TRUE(started && rig.Started());
    ASSERT_EQ(rig.Request(Lines({"TERM1", "S"}), 2), (Reports{"1,0", "1,1"}));

    server.Stop();
    // The request in hand when the converter went away ends as on a lost device.
    const Reports failed = rig.Request(Lines({"TERM1", "S"}), 2);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_NE(failed.back(), "1,1");
    EXPECT_TRUE(WaitUntil([&] { return LogHasLineWith(rig, "odpojeno"); }, milliseconds(40000)))
        << rig.Read("errorlog.txt");

    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(WaitUntil([&] { return LogHasLineWith(rig, "je zp"); }, milliseconds(40000)))
        << rig.Read("errorlog.txt");
    EXPECT_EQ(rig.Request(Lines({"TERM1", "S"}), 2), (Reports{"1,0", "1,1"}));
    size_t lost = 0;
    for (const std::string& m : rig.Log()) lost += m.find("odpojeno") != std::string::npos;
    EXPECT_EQ(lost, 1u);
  }
}

// A converter away when Kalmira starts, or restarted between two requests, costs no request:
// the line is tried again as soon as a request needs it, not only at the next re-check.
TEST_F(NetworkLineBinary, AConverterBackBeforeARequestCostsNoRequest) {
  for (Kind kind : {Kind::Raw, Kind::Rfc2217}) {
    SCOPED_TRACE(kind == Kind::Raw ? "socket://" : "rfc2217://");
    Ser2net server;
    std::string link;
    Settings settings;
    settings.terminals[0] = Connected(1);
    settings.com1 = [&](const std::string& device) {
      link = device;
      return kind == Kind::Raw ? server.Raw() : server.Telnet();
    };
    Rig rig({"--term", "1:master"}, settings);
    ASSERT_TRUE(rig.Started());
    EXPECT_TRUE(LogHasLineWith(rig, "COM1 neotev")) << rig.Read("errorlog.txt");

    ASSERT_TRUE(server.Start(link));
    EXPECT_EQ(rig.Request(Lines({"TERM1", "S"}), 2), (Reports{"1,0", "1,1"}))
        << rig.Read("errorlog.txt");
    EXPECT_TRUE(LogHasLineWith(rig, "je zp")) << rig.Read("errorlog.txt");

    server.Stop();
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(rig.Request(Lines({"TERM1", "S"}), 2), (Reports{"1,0", "1,1"}))
        << rig.Read("errorlog.txt");
  }
}

// A converter that takes the connection and never answers the option: the start-up goes on
// after the connection's time-out, says why, and the program answers requests.
TEST_F(NetworkLineBinary, AConverterThatNeverAnswersCostsItsTimeOutAndNoMore) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);  // the system takes the connection; nobody answers
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string silent = "rfc2217://127.0.0.1:" + std::to_string(ntohs(a.sin_port));

  Settings settings;
  settings.terminals[0] = Connected(1);
  settings.com1 = [&](const std::string&) { return silent; };
  Rig rig({"--term", "1:master"}, settings);
  ASSERT_TRUE(rig.Started());
  EXPECT_TRUE(LogHasLineWith(rig, "COM1 neotev"));
  EXPECT_TRUE(
      LogHasLineWith(rig, silent + ": server nepotvrdil volbu RFC 2217 do 3000 ms"))
      << rig.Read("errorlog.txt");
  // The request tries the converter once more, which costs one more time-out, and ends as for a
  // port that did not open: nothing was sent. (The bound leaves room for a loaded machine.)
  const auto asked = std::chrono::steady_clock::now();
  const Reports reports = rig.Request(Lines({"TERM1", "S"}), 2);
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports.back(), "0,0");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, milliseconds(3000 + 6000));
  EXPECT_TRUE(rig.Captured().empty());
  close(listener);
}

}  // namespace
