// The whole program, end to end: the real kalmira binary, started headless in a folder of its
// own, against orvane-sim on a pty. The tests talk to it only as the other application does
// (request files in, output file, status file and error log out) and read what reached the
// line from the simulator's capture file.
//
// Each test starts its own simulator and program (ctest runs them side by side) and sends
// several requests to them in turn.

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/binary_fixture.h"
#include "platform/cp1250.h"

namespace {

using kalmira_e2e::Frame;
using kalmira_e2e::Rig;
using kalmira_e2e::Settings;
using kalmira_e2e::TerminalEntry;
using Reports = std::vector<std::string>;

constexpr TerminalEntry Connected(uint8_t address, int com = 1) {
  return {true, address, com};
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> Payloads(const std::vector<Frame>& frames) {
  std::vector<std::string> payloads;
  for (const Frame& f : frames) payloads.push_back(f.Payload());
  return payloads;
}

// The frames captured after the first `skip` ones.
std::vector<Frame> From(const std::vector<Frame>& frames, size_t skip) {
  return skip >= frames.size()
             ? std::vector<Frame>()
             : std::vector<Frame>(frames.begin() + static_cast<long>(skip), frames.end());
}

size_t CountOf(const std::vector<std::string>& lines, const std::string& wanted) {
  size_t n = 0;
  for (const std::string& line : lines) n += line == wanted ? 1 : 0;
  return n;
}

bool LogHasLineWith(const Rig& rig, const std::string& part) {
  for (const std::string& m : rig.Log()) {
    if (m.find(part) != std::string::npos) return true;
  }
  return false;
}

// SIGTERM ends the program in order with exit code 0; anything else shows its stderr (a
// sanitizer's report, say).
void ExpectCleanStop(Rig& rig, int signal = SIGTERM) {
  const kalmira_e2e::ExitOf end = rig.Stop(signal);
  ASSERT_TRUE(end.ended) << "still running 15 s after signal " << signal;
  EXPECT_TRUE(end.exited && end.code == 0)
      << (end.exited ? "exit code " : "ended by signal ") << end.code << "; its stderr:\n"
      << rig.Read("kalmira.err");
}

size_t OutputLinesIn(const Rig& rig, const std::string& name) {
  const std::string text = rig.Read(name);
  size_t n = 0;
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++n;
  return n;
}

size_t OutputLines(const Rig& rig) {
  return OutputLinesIn(rig, "output.txt");
}

// ---- start-up and shutdown ---------------------------------------------------------------

// A second instance is refused however it is started (here: as from cron, without
// XDG_RUNTIME_DIR), and SIGHUP (a closed terminal) ends the program in order, as SIGTERM does.
TEST(KalmiraBinary, StartUpAndShutdownLogTheirLinesInOrderAndASecondInstanceIsRefused) {
  // T1 answers on COM1, T2's COM2 does not exist, T3 shares COM1 but nobody answers to 9.
  Settings settings;
  settings.terminals = {Connected(1), Connected(2, 2), Connected(9), TerminalEntry{}};
  settings.other_ports = {{2, "/nonexistent/kalmira-test-tty"}};
  Rig rig({"--term", "1:slave"}, settings);
  ASSERT_TRUE(rig.Started());

  for (bool without_runtime_dir : {false, true}) {
    std::string second_stderr;
    const kalmira_e2e::ExitOf second = rig.RunSecondInstance(&second_stderr, without_runtime_dir);
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.code, 255);
    EXPECT_NE(second_stderr.find("*** Pozor ***: Tento program je již spuštěn!!!"),
              std::string::npos)
        << second_stderr;
    // The refusal names the lock held, with the instance's name, and what to do.
    const std::string lock = "Kalmiraprogram-" + std::to_string(getuid()) + "-";
    EXPECT_NE(second_stderr.find("single-instance lock \"" + lock), std::string::npos)
        << second_stderr;
    EXPECT_NE(second_stderr.find("KALMIRA_INSTANCE=NAME"), std::string::npos) << second_stderr;
  }

  ExpectCleanStop(rig, SIGHUP);
  // The device that does not open is said with what to do, in the log (CP1250) and, as there
  // is no window, on stderr (UTF-8, as every log line is).
  const std::string kNoSuchDevice =
      platform::Utf8ToCp1250("/nonexistent/kalmira-test-tty: zařízení neexistuje – zkontrolujte, "
                             "že je převodník zapojen a že COMn v [Porty] jmenuje správné "
                             "zařízení");
  EXPECT_NE(
      rig.Read("kalmira.err").find(" - /nonexistent/kalmira-test-tty: zařízení neexistuje – zkontrolujte"),
      std::string::npos)
      << rig.Read("kalmira.err");
  // The log is CP1250: "ř" is the byte F8. The second instance adds nothing to it.
  EXPECT_EQ(rig.Log(), (std::vector<std::string>{
                           "Start programu",
                           platform::Utf8ToCp1250("Soubor nastavení: ") + rig.File("kalmira.ini"),
                           "COM1 otev\xF8"
                           "en",
                           "COM2 neotev\xF8"
                           "en",
                           kNoSuchDevice,
                           "TERM 1 SLAVE",
                           "COM port neotevren a TERM 2 NEPRIPOJEN",
                           "TERM 3 NEPRIPOJEN",
                           "Stop programu",
                       }));
}

// The command line: both spellings of --ini, -h for --help which names the settings file in
// use, and a refused command line says why with exit code 2.
TEST(KalmiraBinary, TheCommandLineNamesTheSettingsFileAndSaysWhatIsWrong) {
  platform_testing::TempFolder folder;
  for (const char* help : {"-h", "--help"}) {
    const kalmira_e2e::OneRun run =
        kalmira_e2e::RunKalmira({help, "--ini=/etc/k.ini"}, folder.Path());
    EXPECT_EQ(run.exit.code, 0) << help;
    EXPECT_NE(run.out.find("Settings file in use: /etc/k.ini\n"), std::string::npos) << run.out;
  }
  const kalmira_e2e::OneRun bare = kalmira_e2e::RunKalmira({"--headless", "--ini"}, folder.Path());
  EXPECT_EQ(bare.exit.code, 2);
  EXPECT_EQ(bare.err.rfind("kalmira: --ini needs a value (--ini FILE)\n", 0), 0u) << bare.err;

  // Without a window a settings file that is not there (a mistyped service instance) is
  // refused, never run on the defaults; the message says how to make one.
  const std::string typo = folder.File("canten.ini");
  const kalmira_e2e::OneRun missing =
      kalmira_e2e::RunKalmira({"--headless", "--ini", typo}, folder.Path());
  EXPECT_EQ(missing.exit.code, 2);
  EXPECT_EQ(missing.err.rfind("kalmira: settings file " + typo + " does not exist;", 0), 0u)
      << missing.err;
  EXPECT_NE(missing.err.find("--ini " + typo + " --set COM1=DEVICE"), std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("/etc/kalmira/example.ini"), std::string::npos) << missing.err;
  EXPECT_NE(access(folder.File("errorlog.txt").c_str(), F_OK), 0) << "it ran";
}

// Under systemd: ready once started, with the terminals' states, a watchdog ping at the
// watcher's heartbeat, and every log line on stderr (the journal) with its time.
TEST(KalmiraBinary, AsAServiceItSaysReadyWithTheTerminalsAndLogsToStderr) {
  platform_testing::TempFolder manager_folder;
  const std::string socket_path = manager_folder.File("notify");
  const int manager = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(manager, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  setenv("NOTIFY_SOCKET", socket_path.c_str(), 1);

  Settings settings;
  settings.terminals = {Connected(1), TerminalEntry{}, Connected(9), TerminalEntry{}};
  Rig rig({"--term", "1:slave"}, settings);
  unsetenv("NOTIFY_SOCKET");
  ASSERT_TRUE(rig.Started());
  auto next_message = [manager](std::chrono::milliseconds within) {
    std::string message;
    kalmira_e2e::WaitUntil(
        [&] {
          char buffer[512];
          const ssize_t n = recv(manager, buffer, sizeof buffer, MSG_DONTWAIT);
          if (n > 0) message.assign(buffer, static_cast<size_t>(n));
          return !message.empty();
        },
        within);
    return message;
  };
  EXPECT_EQ(next_message(kalmira_e2e::kDeadline),
            "READY=1\nSTATUS=T1 SLAVE, T2 —, T3 no answer, T4 —; no request yet");
  // The watchdog look comes every 10 s and pings when the watcher has gone round meanwhile.
  EXPECT_EQ(next_message(std::chrono::seconds(30)),
            "WATCHDOG=1\nSTATUS=T1 SLAVE, T2 —, T3 no answer, T4 —; no request yet");
  close(manager);

  ExpectCleanStop(rig);
  const std::string err = rig.Read("kalmira.err");
  for (const char* line : {" - Start programu\n", " - COM1 otevřen\n", " - TERM 3 NEPRIPOJEN\n",
                           " - Stop programu\n"}) {
    EXPECT_NE(err.find(line), std::string::npos) << line << err;
  }
}

// ---- request files -----------------------------------------------------------------------

TEST(KalmiraBinary, RequestFilesOnALineSharedByThreeTerminals) {
  Settings settings;
  settings.terminals = {Connected(1), Connected(2), Connected(3), TerminalEntry{}};
  Rig rig({"--term", "1:slave", "--term", "2:slave", "--term", "3:slave", "--persons", "3"},
          settings);
  ASSERT_TRUE(rig.Started());
  size_t seen = rig.Commands().size();
  auto new_commands = [&] {
    const std::vector<Frame> all = rig.Commands();
    const std::vector<Frame> fresh = From(all, seen);
    seen = all.size();
    return fresh;
  };

  {
    SCOPED_TRACE("TERM2 then O11: T2 is selected and gets the command");
    EXPECT_EQ(rig.Request(Lines({"TERM2", "O11"}), 2), (Reports{"1,0", "1,0"}));
    EXPECT_FALSE(rig.Exists("request.cfg"));
    const std::vector<Frame> sent = new_commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Address(), 2);
    EXPECT_EQ(sent[0].Payload(), "O11");
    EXPECT_EQ(sent[0].fate, "ack");
    EXPECT_EQ(rig.Read("mavlon.sta"), "1,0\r\n");
    EXPECT_TRUE(rig.Exists("output.txt"));
    EXPECT_EQ(rig.Read("output.txt"), "");
  }
  {
    SCOPED_TRACE("TERM3 alone: selected, nothing sent, no output file");
    std::remove(rig.File("output.txt").c_str());
    EXPECT_EQ(rig.Request("TERM3", 1), (Reports{"1,0"}));
    EXPECT_EQ(rig.Read("mavlon.sta"), "1,0\r\n");
    EXPECT_FALSE(rig.Exists("request.cfg"));
    EXPECT_FALSE(rig.Exists("output.txt"));
  }
  {
    SCOPED_TRACE("TERM4, not connected: -1,0, its commands dropped with the file");
    EXPECT_EQ(rig.Request(Lines({"TERM4", "S"}), 1), (Reports{"-1,0"}));
    EXPECT_EQ(rig.Read("mavlon.sta"), "-1,0\r\n");
    EXPECT_FALSE(rig.Exists("request.cfg"));
  }
  {
    SCOPED_TRACE("an empty file: -1,-1");
    EXPECT_EQ(rig.Request("", 1), (Reports{"-1,-1"}));
    EXPECT_EQ(rig.Read("mavlon.sta"), "-1,-1\r\n");
    EXPECT_FALSE(rig.Exists("request.cfg"));
  }
  EXPECT_TRUE(new_commands().empty()) << "TERM3 alone, TERM4 or the empty file sent something";
  {
    SCOPED_TRACE("S, an empty line, Y: to T3, still selected; two commands sent");
    EXPECT_EQ(rig.Request(Lines({"S", "", "Y"}), 1), (Reports{"2,3"}));
    const std::vector<Frame> sent = new_commands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Payloads(sent), (std::vector<std::string>{"S", "Y"}));
    EXPECT_EQ(sent[0].Address(), 3);
    EXPECT_EQ(sent[1].Address(), 3);
    // One line for the status record, one for each of the three persons.
    EXPECT_EQ(OutputLines(rig), 4u);
    EXPECT_EQ(rig.Read("mavlon.sta"), "2,3\r\n");
  }
  {
    SCOPED_TRACE("a file holding only a line end: nothing sent, empty output, first number 0");
    const Reports reports = rig.Request("\r\n", 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].substr(0, 2), "0,");
    EXPECT_TRUE(new_commands().empty());
    EXPECT_TRUE(rig.Exists("output.txt"));
    EXPECT_EQ(rig.Read("output.txt"), "");
  }
  {
    SCOPED_TRACE("term1 in lower case is an ordinary command");
    EXPECT_EQ(rig.Request(Lines({"term1", "O11"}), 1), (Reports{"2,0"}));
    const std::vector<Frame> sent = new_commands();
    EXPECT_EQ(Payloads(sent), (std::vector<std::string>{"term1", "O11"}));
    for (const Frame& f : sent) EXPECT_EQ(f.Address(), 3);
  }

  ExpectCleanStop(rig);
}

// ---- long commands -----------------------------------------------------------------------

// A long record command of 119 characters: letter, person number (4), card (8 hex digits),
// flags, then two blocks of three 14-code meal rows (entries 1-14 and 15-28) and a tail of 21
// characters (the 14-character text, for Q the mark, sign and credit).
std::string LongRecord(char letter, const std::string& person, char flags,
                       const std::string& block1, const std::string& block2,
                       const std::string& tail) {
  return std::string(1, letter) + person + "CAFE" + person + flags + block1 + block2 + tail;
}

TEST(KalmiraBinary, LongRecordCommandsAreSplitAndOverlongLinesAreNotSent) {
  Settings settings;
  settings.terminals[0] = Connected(1);
  Rig rig({"--term", "1:slave"}, settings);
  ASSERT_TRUE(rig.Started());
  size_t seen = rig.Commands().size();

  // Flags 0x80: the meal bytes travel raw, so where each block landed shows in the frames.
  const std::string raw1 = "ABCDEFGHIJKLMN" + std::string(28, '.');
  const std::string raw2 = "abcdefghijklmn" + std::string(28, ',');
  const std::string r_command =
      LongRecord('R', "0007", '\x80', raw1, raw2, "NOVAK JAN     " + std::string(7, ' '));
  // Coded meals within MxSn1 4 and MxVec1 6; the tail carries a credit of 150.
  const std::string coded = std::string(14, '1') + std::string(14, '0') + std::string(14, '*');
  const std::string q_command = LongRecord('Q', "0008", '0', coded, coded, "DVORAK EVA    K+00150");
  ASSERT_EQ(r_command.size(), 119u);
  ASSERT_EQ(q_command.size(), 119u);

  {
    SCOPED_TRACE("R and Q of 119 characters go as R+r and X+q; P7 reads person 7 back");
    EXPECT_EQ(rig.Request(Lines({"TERM1", r_command, q_command, "P7"}), 2),
              (Reports{"1,0", "5,2"}));
    const std::vector<Frame> sent = From(rig.Commands(), seen);
    seen += sent.size();
    ASSERT_EQ(sent.size(), 5u);
    for (const Frame& f : sent) EXPECT_EQ(f.fate, "ack") << f.note;

    const std::string r = sent[0].Payload();
    const std::string r2 = sent[1].Payload();
    ASSERT_EQ(r.size(), 40u);
    ASSERT_EQ(r2.size(), 40u);
    EXPECT_EQ(r.substr(0, 3), std::string("R\x00\x07", 3));
    EXPECT_EQ(r2.substr(0, 3), std::string("r\x00\x07", 3));
    EXPECT_EQ(r.substr(3, 9), "CAFE0007\x80");
    EXPECT_EQ(r2.substr(3, 9), "CAFE0007\x80");
    EXPECT_EQ(r.substr(12, 14), "ABCDEFGHIJKLMN");
    EXPECT_EQ(r2.substr(12, 14), "abcdefghijklmn");
    EXPECT_EQ(r.substr(26, 14), "NOVAK JAN     ");
    EXPECT_EQ(r2.substr(26, 14), "NOVAK JAN     ");

    const std::string x = sent[2].Payload();
    const std::string q = sent[3].Payload();
    ASSERT_EQ(x.size(), 43u);
    ASSERT_EQ(q.size(), 40u);
    EXPECT_EQ(x.substr(0, 3), std::string("X\x00\x08", 3));
    EXPECT_EQ(q.substr(0, 3), std::string("q\x00\x08", 3));
    EXPECT_EQ(x.substr(26, 14), "DVORAK EVA    ");
    EXPECT_EQ(q.substr(26, 14), "DVORAK EVA    ");
    EXPECT_EQ(x.substr(40), std::string("K\x00\x96", 3));

    EXPECT_EQ(sent[4].Payload(), "P7");
    // Both halves came back: one paired line for the two records.
    EXPECT_EQ(OutputLines(rig), 1u);
    EXPECT_EQ(rig.Read("output.txt").substr(0, 14), "R0007CAFE0007\x80");
  }
  {
    SCOPED_TRACE("97 characters go whole; 98 that are not Q or R fail and end the batch");
    const std::string w97 = "W" + std::string(96, 'x');
    const std::string w98 = "W" + std::string(97, 'x');
    EXPECT_EQ(rig.Request(Lines({"TERM1", w97, w98, "O11"}), 2), (Reports{"1,0", "1,0"}));
    const std::vector<Frame> sent = From(rig.Commands(), seen);
    seen += sent.size();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Payload(), w97);
    EXPECT_EQ(sent[0].bytes[1], 100);  // the longest length byte a frame may carry
  }
  {
    SCOPED_TRACE("120 characters are never sent, and the log says why");
    EXPECT_EQ(rig.Request(Lines({"TERM1", r_command + "X"}), 2), (Reports{"1,0", "0,0"}));
    EXPECT_TRUE(From(rig.Commands(), seen).empty());
    EXPECT_TRUE(LogHasLineWith(rig, "120 znak"));
  }
  for (const Frame& f : rig.Captured()) EXPECT_FALSE(f.Malformed()) << f.fate << " " << f.note;
  ExpectCleanStop(rig);
}

// ---- failures and repeats ----------------------------------------------------------------

TEST(KalmiraBinary, ACommandTheTerminalNeverAcceptsIsTriedRepWriteTimesASecondApart) {
  Settings settings;
  settings.terminals[0] = Connected(1);
  settings.attempts = 3;
  // A MASTER is found by its beacon, so it counts as answering although it accepts nothing.
  Rig rig({"--term", "1:master", "--ignore", "all"}, settings);
  ASSERT_TRUE(rig.Started());
  EXPECT_EQ(rig.Log().back(), "TERM 1 MASTER");

  EXPECT_EQ(rig.Request(Lines({"TERM1", "O11"}), 2), (Reports{"1,0", "0,0"}));
  EXPECT_EQ(rig.Read("mavlon.sta"), "0,0\r\n");
  const std::vector<Frame> sent = rig.Commands();
  ASSERT_EQ(sent.size(), 3u);
  for (const Frame& f : sent) {
    EXPECT_EQ(f.Payload(), "O11");
    EXPECT_EQ(f.fate, "ignored-injected");
  }
  // 1000 ms after each failed attempt, plus the wait for the answer and for the beacon.
  for (size_t i = 1; i < sent.size(); ++i) {
    const double gap = sent[i].seconds - sent[i - 1].seconds;
    EXPECT_GE(gap, 0.99) << "attempt " << i + 1;
    EXPECT_LE(gap, 2.5) << "attempt " << i + 1;
  }
  ExpectCleanStop(rig);
}

TEST(KalmiraBinary, WriteErrorRepeatDecidesWhetherAFailedCommandEndsTheBatch) {
  struct Case {
    bool end_batch_on_failure;
    std::string status;
    std::vector<std::string> tried;
  };
  // Frame 1 is the start-up poll, so frame 3 is the batch's second command.
  for (const Case& c :
       {Case{true, "1,0", {"O11", "W2"}}, Case{false, "2,0", {"O11", "W2", "W3"}}}) {
    SCOPED_TRACE(c.end_batch_on_failure ? "Neuspech_konec=1" : "Neuspech_konec=0");
    Settings settings;
    settings.terminals[0] = Connected(1);
    settings.end_batch_on_failure = c.end_batch_on_failure;
    Rig rig({"--term", "1:slave", "--ignore", "3"}, settings);
    ASSERT_TRUE(rig.Started());
    EXPECT_EQ(rig.Request(Lines({"TERM1", "O11", "W2", "W3"}), 2), (Reports{"1,0", c.status}));
    const std::vector<Frame> sent = rig.Commands();
    EXPECT_EQ(Payloads(sent), c.tried);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[1].fate, "ignored-injected");
    ExpectCleanStop(rig);
  }
}

TEST(KalmiraBinary, AMalformedUploadIsRepeatedWithTheECommand) {
  Settings settings;
  settings.terminals[0] = Connected(1);
  settings.attempts = 3;
  // Uploads 1 (the S) and 3 (the Y) get one byte too many.
  Rig rig({"--term", "1:slave", "--persons", "3", "--wrong-length", "1,3"}, settings);
  ASSERT_TRUE(rig.Started());

  // The count: the first S was acknowledged (its upload was bad, not the command), the E is
  // taken back as a receive repeat, the second S is acknowledged: 2.
  EXPECT_EQ(rig.Request(Lines({"TERM1", "S"}), 2), (Reports{"1,0", "2,1"}));
  EXPECT_EQ(Payloads(rig.Commands()), (std::vector<std::string>{"S", "E", "S"}));
  EXPECT_EQ(OutputLines(rig), 1u);

  EXPECT_EQ(rig.Request(Lines({"TERM1", "Y"}), 2), (Reports{"1,0", "2,3"}));
  EXPECT_EQ(Payloads(From(rig.Commands(), 3)), (std::vector<std::string>{"Y", "E", "Y"}));
  EXPECT_EQ(OutputLines(rig), 3u);
  EXPECT_EQ(CountOf(rig.Log(), "R,Z chybne nacteno: 73 byte"), 1u);
  ExpectCleanStop(rig);
}

// ---- bad input ---------------------------------------------------------------------------

// Splits as the request-file rules do (CR LF, CR or LF), for the expectation of what is sent.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Bytes from a fixed 64-bit LCG: the same file on every machine and every run.
std::string RandomBytes(size_t count, uint64_t seed) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    bytes += static_cast<char>(seed >> 56);
  }
  return bytes;
}

std::string Utf16Le(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(KalmiraBinary, BadRequestFilesDoNotStopTheProgram) {
  Settings settings;
  settings.terminals[0] = Connected(1);
  // Every line is tried, so one bad line cannot hide what the next one would do.
  settings.end_batch_on_failure = false;
  Rig rig({"--term", "1:slave", "--persons", "3"}, settings);
  ASSERT_TRUE(rig.Started());
  size_t captured = rig.Captured().size();
  size_t seen = rig.Commands().size();

  struct Case {
    const char* name;
    std::string bytes;
    Reports reports;  // empty: only the number of reports is checked
    size_t report_count;
    std::vector<std::string> sent;  // payloads in order; empty with check_sent false
    bool check_sent;
  };

  // Random bytes: whatever lines they make, a line of 1 to 97 characters is sent up to its
  // first NUL byte, and a longer one is never sent (none of these begins with Q or R).
  const std::string random = RandomBytes(4096, 2016);
  std::vector<std::string> random_sent;
  for (std::string line : SplitLines(random)) {
    if (line.size() > 97) {
      ASSERT_TRUE(line[0] != 'Q' && line[0] != 'R') << "a long form would be split";
      continue;
    }
    line = line.substr(0, line.find('\0'));
    if (line.empty()) continue;
    ASSERT_TRUE(line[0] != 'Q' && line[0] != 'R' && line[0] != 'r' && line[0] != 'c')
        << "the expectation below does not encode these record commands";
    random_sent.push_back(line);
  }

  const std::vector<Case> cases = {
      {"random bytes", random, {}, 1, {}, false},
      {"a line of 1 MB",
       "TERM1\r\n" + std::string(1 << 20, 'R') + "\r\nS\r\n",
       {"1,0", "1,1"},
       2,
       {"S"},
       true},
      {"a NUL byte inside a line ends the command",
       Lines({"TERM1", std::string("W\0X", 3), "S"}),
       {"1,0", "2,1"},
       2,
       {"W", "S"},
       true},
      {"a line of NUL bytes only", Lines({"TERM1", std::string(2, '\0'), "S"}), {}, 2, {"S"}, true},
      {"invalid UTF-8 behind a UTF-8 BOM",
       "\xEF\xBB\xBFTERM1\r\nW\xC3\x28\xFF\r\nS\r\n",
       {"1,0", "2,1"},
       2,
       {"W?(?", "S"},
       true},
      {"UTF-16 with its BOM",
       Utf16Le(u"TERM1\r\nW\u010D\r\nS\r\n"),
       {"1,0", "2,1"},
       2,
       {"W\xE8", "S"},
       true},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reports reports = rig.Request(c.bytes, c.report_count);
    ASSERT_TRUE(rig.Running()) << "the program ended";
    EXPECT_EQ(reports.size(), c.report_count);
    if (!c.reports.empty()) {
      EXPECT_EQ(reports, c.reports);
    }
    EXPECT_FALSE(rig.Exists("request.cfg"));

    const std::vector<Frame> all = rig.Captured();
    for (const Frame& f : From(all, captured)) {
      EXPECT_FALSE(f.Malformed()) << "a malformed frame reached the line: " << f.fate;
    }
    captured = all.size();
    const std::vector<Frame> commands = rig.Commands();
    const std::vector<Frame> sent = From(commands, seen);
    seen = commands.size();
    if (c.check_sent) {
      EXPECT_EQ(Payloads(sent), c.sent);
    } else {
      // Random lines: the 'q' line is a record command, sent encoded; the others as they are.
      ASSERT_EQ(sent.size(), random_sent.size());
      for (size_t i = 0; i < sent.size(); ++i) {
        if (random_sent[i][0] == 'q') {
          EXPECT_EQ(sent[i].Payload().substr(0, 1), "q");
          EXPECT_EQ(sent[i].Payload().size(), 40u);
        } else {
          EXPECT_EQ(sent[i].Payload(), random_sent[i]) << "line " << i;
        }
      }
      EXPECT_EQ(reports.at(0), std::to_string(random_sent.size()) + ",0");
    }
  }
  EXPECT_TRUE(LogHasLineWith(rig, "1048576 znak")) << "the 1 MB line was not logged as too long";

  // And it still answers a good request.
  EXPECT_EQ(rig.Request(Lines({"TERM1", "S"}), 2), (Reports{"1,0", "1,1"}));
  ExpectCleanStop(rig);
}

// The other application writes its request in two goes and holds the file open between them:
// nothing runs until it has closed the file, and then the whole file runs once.
TEST(KalmiraBinary, ARequestWrittenInTwoGoesRunsWholeOnce) {
  Settings settings;
  settings.terminals[0] = Connected(1);
  Rig rig({"--term", "1:slave", "--persons", "3"}, settings);
  ASSERT_TRUE(rig.Started());
  const size_t before = rig.StatusReports().size();
  const int writer = open(rig.File("request.cfg").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "TERM1\r\nS\r\n", 10), 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // two looks of the watcher
  EXPECT_EQ(rig.StatusReports().size(), before) << "a part of the request ran";
  ASSERT_EQ(write(writer, "Y\r\n", 3), 3);
  close(writer);
  ASSERT_TRUE(kalmira_e2e::WaitUntil([&] { return rig.StatusReports().size() >= before + 2; }));
  const Reports reports = rig.StatusReports();
  EXPECT_EQ(Reports(reports.begin() + static_cast<std::ptrdiff_t>(before), reports.end()),
            (Reports{"1,0", "2,3"}));  // two commands; Y's three persons
  EXPECT_EQ(Payloads(rig.Commands()), (std::vector<std::string>{"S", "Y"}));
  ExpectCleanStop(rig);
}

// A data folder whose name has Czech letters: CP1250 in the settings file (as the window stores
// it), UTF-8 on the disk. The request is found there and the answers are written there.
TEST(KalmiraBinary, ADataFolderWithCzechLettersIsTheFolderOnTheDisk) {
  Settings settings;
  settings.terminals[0] = Connected(1);
  settings.data_folder_cp1250 =
      "J\xED"
      "delna";
  settings.data_folder_utf8 =
      "J\xC3\xAD"
      "delna";
  Rig rig({"--term", "1:slave", "--persons", "3"}, settings);
  ASSERT_TRUE(rig.Started());
  EXPECT_EQ(rig.Request(Lines({"TERM1", "S"}), 2), (Reports{"1,0", "1,1"}));
  EXPECT_EQ(rig.Read(settings.data_folder_utf8 + "/mavlon.sta"), "1,1\r\n");
  EXPECT_EQ(OutputLinesIn(rig, settings.data_folder_utf8 + "/output.txt"), 1u);
  ExpectCleanStop(rig);
}

// What is no file cannot block the program (a FIFO without a writer) or flood it (a link to
// /dev/zero): each is refused once with its reason, taken away, and answered "-1,-1".
TEST(KalmiraBinary, RequestFilesThatAreNoFilesAreRefusedAndAnswered) {
  Settings settings;
  settings.terminals[0] = Connected(1);
  Rig rig({"--term", "1:slave", "--persons", "3"}, settings);
  ASSERT_TRUE(rig.Started());
  const std::string request = rig.File("request.cfg");
  const std::vector<std::function<int()>> drops = {
      [&] { return mkfifo(request.c_str(), 0600); },
      [&] { return symlink("/dev/zero", request.c_str()); },
  };
  for (const auto& drop : drops) {
    const size_t before = rig.StatusReports().size();
    ASSERT_EQ(drop(), 0);
    ASSERT_TRUE(kalmira_e2e::WaitUntil([&] { return rig.StatusReports().size() > before; }));
    EXPECT_EQ(rig.StatusReports().back(), "-1,-1");
    EXPECT_TRUE(kalmira_e2e::WaitUntil([&] { return !rig.Exists("request.cfg"); }));
  }
  int refusals = 0;
  for (const std::string& line : rig.Log()) {
    refusals += line == "Soubor odmitnut (neni obycejny soubor): " + request ? 1 : 0;
  }
  EXPECT_EQ(refusals, 2);
  EXPECT_EQ(rig.Request(Lines({"TERM1", "S"}), 2), (Reports{"1,0", "1,1"}));
  ExpectCleanStop(rig);
}

}  // namespace

namespace {

// A second terminal connected without the window: --set through the window's save, shown by
// --show-settings; a refused value names itself and leaves the file as it was; a named file
// that is missing is said.
TEST(KalmiraBinary, SettingsAreShownAndChangedByName) {
  platform_testing::TempFolder folder;
  const std::string ini = folder.File("kalmira.ini");
  const kalmira_e2e::OneRun missing =
      kalmira_e2e::RunKalmira({"--ini", ini, "--show-settings"}, folder.Path());
  EXPECT_EQ(missing.exit.code, 0);
  EXPECT_EQ(missing.err, "kalmira: settings file " + ini + " not found; defaults in use\n");
  EXPECT_NE(missing.out.find("\nAdr1=1\nPort1=COM1\nPripojen1=1\n"), std::string::npos);

  std::ofstream(ini, std::ios::binary) << "[Porty]\r\nCOM2=/dev/ttyUSB1\r\n";
  const kalmira_e2e::OneRun set =
      kalmira_e2e::RunKalmira({"--ini", ini, "--set", "Adr2=2", "--set=Port2=COM2", "--set",
                               "Pripojen2=1", "--set", "K_Baud1=9600", "--show-settings"},
                              folder.Path());
  EXPECT_EQ(set.exit.code, 0) << set.err;
  for (const char* line : {"\nAdr2=2\n", "\nPort2=COM2\n", "\nPripojen2=1\n", "\nK_Baud1=9600\n"}) {
    EXPECT_NE(set.out.find(line), std::string::npos) << line << set.out;
  }
  const std::string saved = platform_testing::ReadWholeFile(ini);
  EXPECT_NE(saved.find("Cfg_binary=01000102010100000000000003000000"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[Porty]\r\nCOM2=/dev/ttyUSB1\r\n"), std::string::npos) << saved;

  const kalmira_e2e::OneRun refused = kalmira_e2e::RunKalmira(
      {"--ini", ini, "--set", "Pripojen3=1", "--set", "Port3=COM40"}, folder.Path());
  EXPECT_EQ(refused.exit.code, 2);
  EXPECT_EQ(refused.err, "kalmira: Port3=COM40: expected COM1 to COM32; " + ini + " not changed\n");
  EXPECT_EQ(platform_testing::ReadWholeFile(ini), saved);
}

}  // namespace

namespace {

// A technician's first steps on a fresh machine: --set creates the file it was told to write
// (its folder exists) and maps the serial devices of [Porty]; where it cannot, it says why. A
// settings command writes no errorlog.txt: what the load corrects is said on stderr. A file
// without PATH_data keeps it empty (the start folder), never the folder the command ran in.
TEST(KalmiraBinary, ASetCreatesTheFileMapsTheDevicesAndLeavesNoLog) {
  platform_testing::TempFolder folder;
  const std::string ini = folder.File("site.ini");
  const kalmira_e2e::OneRun created = kalmira_e2e::RunKalmira(
      {"--ini", ini, "--set", "COM1=/dev/ttyUSB0", "--set", "COM12=/dev/ttyACM0", "--set",
       "Adr1=3", "--show-settings"},
      folder.Path());
  EXPECT_EQ(created.exit.code, 0) << created.err;
  EXPECT_EQ(created.err, "kalmira: " + ini + " created\n");
  EXPECT_NE(created.out.find("\nAdr1=3\n"), std::string::npos) << created.out;
  EXPECT_NE(created.out.find("\nPATH_data=\n"), std::string::npos) << created.out;
  EXPECT_NE(created.out.find("\nCOM1=/dev/ttyUSB0\nCOM12=/dev/ttyACM0\n"), std::string::npos)
      << created.out;
  const std::string saved = platform_testing::ReadWholeFile(ini);
  EXPECT_NE(saved.find("\r\nPATH_data=\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[Porty]\r\nCOM1=/dev/ttyUSB0\r\nCOM12=/dev/ttyACM0\r\n"),
            std::string::npos)
      << saved;

  // Back to the default; a device that is no path is refused.
  EXPECT_EQ(kalmira_e2e::RunKalmira({"--ini", ini, "--set", "COM12="}, folder.Path()).exit.code, 0);
  const kalmira_e2e::OneRun shown =
      kalmira_e2e::RunKalmira({"--ini", ini, "--show-settings"}, folder.Path());
  EXPECT_NE(shown.out.find("\nCOM1=/dev/ttyUSB0\nCOM12=\n"), std::string::npos) << shown.out;
  const kalmira_e2e::OneRun bad_device =
      kalmira_e2e::RunKalmira({"--ini", ini, "--set", "COM2=ttyUSB1"}, folder.Path());
  EXPECT_EQ(bad_device.exit.code, 2);
  EXPECT_EQ(bad_device.err, "kalmira: COM2=ttyUSB1: expected a device path such as /dev/ttyUSB0 "
                            "(empty: /dev/ttyS1), or socket://HOST:PORT or rfc2217://HOST:PORT; " +
                                ini + " not changed\n");

  const std::string nowhere = folder.File("etc/kalmira/site.ini");
  const kalmira_e2e::OneRun no_folder =
      kalmira_e2e::RunKalmira({"--ini", nowhere, "--set", "Adr1=2"}, folder.Path());
  EXPECT_EQ(no_folder.exit.code, 1);
  EXPECT_EQ(no_folder.err, "kalmira: cannot create " + nowhere + ": the folder " +
                               folder.File("etc/kalmira") + " does not exist; nothing changed\n");

  // A wait out of range is corrected on load, said on stderr, and saved corrected.
  std::string text = platform_testing::ReadWholeFile(ini);
  const size_t wait = text.find("Cekani_na_data=");
  ASSERT_NE(wait, std::string::npos) << text;
  text.replace(wait, text.find('\r', wait) - wait, "Cekani_na_data=-5");
  std::ofstream(ini, std::ios::binary) << text;
  const kalmira_e2e::OneRun corrected =
      kalmira_e2e::RunKalmira({"--ini", ini, "--set", "Adr2=4"}, folder.Path());
  EXPECT_EQ(corrected.exit.code, 0) << corrected.err;
  EXPECT_NE(corrected.err.find("kalmira: Cekani_na_data -5"), std::string::npos) << corrected.err;
  EXPECT_NE(access(folder.File("errorlog.txt").c_str(), F_OK), 0) << "a log was written";
}

// Root's umask is often 077: a file --set makes is readable as its folder is (the service
// reads it as its own user), and a file it changes keeps its mode and group.
TEST(KalmiraBinary, ASetUnderAStrictUmaskLeavesTheFileReadableForTheService) {
  platform_testing::TempFolder folder;
  ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
  const std::string ini = folder.File("canteen.ini");
  const mode_t previous = umask(077);
  const kalmira_e2e::OneRun created =
      kalmira_e2e::RunKalmira({"--ini", ini, "--set", "Adr1=2"}, folder.Path());
  struct stat facts {};
  EXPECT_EQ(created.exit.code, 0) << created.err;
  ASSERT_EQ(stat(ini.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0644u);

  // Root may give it another group (the service's); a user keeps their own.
  const gid_t group = chown(ini.c_str(), static_cast<uid_t>(-1), 65534) == 0 ? 65534 : getgid();
  ASSERT_EQ(chmod(ini.c_str(), 0640), 0);
  const kalmira_e2e::OneRun changed = kalmira_e2e::RunKalmira(
      {"--ini", ini, "--set", "Adr1=3", "--set", "COM1=/dev/ttyUSB0"}, folder.Path());
  umask(previous);
  EXPECT_EQ(changed.exit.code, 0) << changed.err;
  ASSERT_EQ(stat(ini.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0640u);
  EXPECT_EQ(facts.st_gid, group);
}

}  // namespace

namespace {

kalmira_e2e::OneRun RunRequestClient(const Rig& rig, const std::string& request,
                                     std::vector<std::string> args) {
  std::ofstream(rig.File("job.txt"), std::ios::binary) << request;
  args.push_back(rig.File("job.txt"));
  return kalmira_e2e::RunProgram(KALMIRA_REQUEST_BINARY, args, rig.File(""));
}

// The reference client against the real program: the data folder and the file names from the
// program's settings file; the one-status and the two-status shapes, a TERM line alone, a
// refused selection and a command the terminal never gets each end as the status says.
TEST(KalmiraBinary, TheRequestClientWaitsForTheFinalStatusOfEachShape) {
  Settings settings;
  settings.terminals = {Connected(1), TerminalEntry{}, TerminalEntry{}, TerminalEntry{}};
  Rig rig({"--term", "1:slave"}, settings);
  ASSERT_TRUE(rig.Started());
  const std::vector<std::string> ini = {"--ini", rig.File("kalmira.ini")};

  const kalmira_e2e::OneRun two = RunRequestClient(rig, "TERM1\r\nS\r\n", ini);
  EXPECT_EQ(two.exit.code, 0) << two.err;
  EXPECT_EQ(two.out.rfind("S", 0), 0u) << two.out;  // the status record's line
  EXPECT_EQ(std::count(two.out.begin(), two.out.end(), '\n'), 1) << two.out;
  // The log line follows the status file the client read.
  EXPECT_TRUE(kalmira_e2e::WaitUntil([&] { return rig.StatusReports().back() == "1,1"; }));

  std::vector<std::string> json = ini;
  json.push_back("--json");
  const kalmira_e2e::OneRun one = RunRequestClient(rig, "S\r\n", json);
  EXPECT_EQ(one.exit.code, 0) << one.err;
  EXPECT_EQ(one.out.rfind("{\"status\":[1,1],\"accepted\":true,\"lines\":[\"S", 0), 0u)
      << one.out;

  const kalmira_e2e::OneRun alone = RunRequestClient(rig, "TERM1\r\n", json);
  EXPECT_EQ(alone.exit.code, 0) << alone.err;
  EXPECT_EQ(alone.out, "{\"status\":[1,0],\"accepted\":true,\"lines\":[],\"reason\":\"T1 "
                       "selected; the request has no commands\"}\n");

  const kalmira_e2e::OneRun refused = RunRequestClient(rig, "TERM3\r\nS\r\n", json);
  EXPECT_EQ(refused.exit.code, 1);
  EXPECT_EQ(refused.out, "{\"status\":[-1,0],\"accepted\":false,\"lines\":[],\"reason\":\"T3 "
                         "is not connected\"}\n");
  EXPECT_EQ(refused.err, "kalmira-request: finished with -1,0: T3 is not connected\n");

  // Too long to send: the batch's report says none was acknowledged.
  const kalmira_e2e::OneRun failed =
      RunRequestClient(rig, "TERM1\r\n" + std::string(130, 'X') + "\r\n", ini);
  EXPECT_EQ(failed.exit.code, 1);
  // The second number is the last upload's records: the request before's, as none went.
  EXPECT_EQ(failed.err, "kalmira-request: finished with 0,1: 0 of 1 command accepted\n");
  ExpectCleanStop(rig);
}

// Several scripts of one office start their clients at the same moment, each for its own
// terminal: the requests queue (none replaces another), every one runs, and every client
// ends with its own request's outcome: its own terminal's status record.
TEST(KalmiraBinary, ClientsStartedTogetherQueueAndEachGetsItsOwnOutcome) {
  Settings settings;
  settings.terminals = {Connected(1), Connected(2), Connected(3), Connected(4)};
  Rig rig({"--term", "1:slave", "--term", "2:slave", "--term", "3:slave", "--term", "4:slave"},
          settings);
  ASSERT_TRUE(rig.Started());
  for (const int clients : {2, 4}) {
    SCOPED_TRACE(std::to_string(clients) + " clients");
    const size_t reports_before = rig.StatusReports().size();
    std::vector<kalmira_e2e::OneRun> runs(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    for (int n = 1; n <= clients; ++n) {
      const std::string own = rig.File("client" + std::to_string(n));
      mkdir(own.c_str(), 0755);
      std::ofstream(own + "/job.txt", std::ios::binary) << "TERM" + std::to_string(n) + "\r\nS\r\n";
      threads.emplace_back([&, n, own] {
        runs[static_cast<size_t>(n - 1)] = kalmira_e2e::RunProgram(
            KALMIRA_REQUEST_BINARY, {"--ini", rig.File("kalmira.ini"), own + "/job.txt"}, own);
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int n = 1; n <= clients; ++n) {
      const kalmira_e2e::OneRun& run = runs[static_cast<size_t>(n - 1)];
      EXPECT_EQ(run.exit.code, 0) << "client " << n << ": " << run.err;
      EXPECT_NE(run.out.find("ORVANE SIM " + std::to_string(n)), std::string::npos)
          << "client " << n << " printed: " << run.out;
    }
    // Each request ran: its 1,0 and its 1,1 (the last log line follows the last status file).
    EXPECT_TRUE(kalmira_e2e::WaitUntil([&] {
      return rig.StatusReports().size() == reports_before + 2u * static_cast<size_t>(clients);
    }));
  }
  ExpectCleanStop(rig);
}

// Nobody serves the folder: the client gives up after its time-out with exit code 3 and takes
// its request back; bad usage is exit code 2.
TEST(KalmiraBinary, TheRequestClientTimesOutAndWithdrawsItsRequest) {
  platform_testing::TempFolder folder;
  const kalmira_e2e::OneRun waited = kalmira_e2e::RunProgram(
      KALMIRA_REQUEST_BINARY, {"--data", folder.Path(), "--timeout", "0.5", "-"}, folder.Path());
  EXPECT_EQ(waited.exit.code, 3);
  EXPECT_NE(waited.err.find("has been withdrawn"), std::string::npos) << waited.err;
  EXPECT_NE(access(folder.File("request.cfg").c_str(), F_OK), 0);
  // --json says it too, and where the request is.
  const kalmira_e2e::OneRun json = kalmira_e2e::RunProgram(
      KALMIRA_REQUEST_BINARY, {"--data", folder.Path(), "--timeout", "0.5", "--json", "-"},
      folder.Path());
  EXPECT_EQ(json.exit.code, 3);
  EXPECT_EQ(json.out.rfind("{\"status\":null,\"accepted\":false,\"lines\":[],\"reason\":\"the "
                           "request was not taken in time",
                           0),
            0u)
      << json.out;
  EXPECT_NE(json.out.find("\",\"timed_out\":true,\"request\":\"withdrawn\"}\n"),
            std::string::npos)
      << json.out;
  // The client's own words are English; the system's reason stays the system's.
  const kalmira_e2e::OneRun unread = kalmira_e2e::RunProgram(
      KALMIRA_REQUEST_BINARY, {"--data", folder.Path(), folder.File("none.req")}, folder.Path());
  EXPECT_EQ(unread.exit.code, 2);
  EXPECT_EQ(unread.err, "kalmira-request: cannot read " + folder.File("none.req") +
                            ": no such file\n");

  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{}, {"--timeout", "x", "-"}, {"--json"}}) {
    EXPECT_EQ(kalmira_e2e::RunProgram(KALMIRA_REQUEST_BINARY, bad, folder.Path()).exit.code, 2);
  }
}

}  // namespace
