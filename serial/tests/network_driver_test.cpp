// The network driver against a scripted converter: a listening socket on the loop-back address
// whose server side the test plays. The server's answers are written as soon as the driver
// connects (the driver sends its requests first and then waits for them), and everything the
// driver sent is kept for the test to look at.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/working_settings.h"
#include "serial/network_line.h"
#include "serial/rfc2217.h"
#include "serial/ser_port.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254, SB = 250, SE = 240;
constexpr uint8_t COM = 44, BIN = 0;

// The server's side of one connection: `answer` goes out at once, then the server reads until
// the driver closes (or, with close_after, ends the connection itself after that long).
class ScriptedServer {
 public:
  // on_port: a port of its own (a converter that comes back where it was), else any free one.
  explicit ScriptedServer(Bytes answer, int close_after_ms = -1, uint16_t on_port = 0)
      : answer_(std::move(answer)), close_after_ms_(close_after_ms) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    const int reuse = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(on_port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 4);
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }

  uint16_t Port() const { return port_; }
  // What the driver sent, once the connection has ended.
  Bytes Received() {
    for (int i = 0; i < 500 && !ended_; ++i) usleep(10000);
    return received_;
  }
  void Send(const Bytes& bytes) { pending_send_ = bytes; }

 private:
  void Serve() {
    pollfd p{listener_, POLLIN, 0};
    while (!stop_ && poll(&p, 1, 50) == 0) {
    }
    if (stop_) return;
    const int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    if (!answer_.empty()) send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
    int waited = 0;
    for (;;) {
      pollfd c{fd, POLLIN, 0};
      const int ready = poll(&c, 1, 10);
      waited += 10;
      if (!pending_send_.empty()) {
        send(fd, pending_send_.data(), pending_send_.size(), MSG_NOSIGNAL);
        pending_send_.clear();
      }
      if (close_after_ms_ >= 0 && waited >= close_after_ms_) break;
      if (ready == 0) {
        if (stop_) break;
        continue;
      }
      uint8_t chunk[512];
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n <= 0) break;
      received_.insert(received_.end(), chunk, chunk + n);
    }
    close(fd);
    ended_ = true;
  }

  Bytes answer_;
  int close_after_ms_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  Bytes received_;
  Bytes pending_send_;
};

Bytes Sub(uint8_t command, Bytes value) {
  Bytes out = {IAC, SB, COM, command};
  for (uint8_t b : value) {
    out.push_back(b);
    if (b == IAC) out.push_back(IAC);
  }
  out.push_back(IAC);
  out.push_back(SE);
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kAgree = {IAC, DO, COM, IAC, WILL, BIN, IAC, DO, BIN};

Bytes Answers(Bytes baud, uint8_t parity) {
  return Join({Sub(101, baud), Sub(102, {8}), Sub(103, {parity}), Sub(104, {1}), Sub(105, {1})});
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

class NetworkDriverTest : public ::testing::Test {
 protected:
  NetworkDriverTest() : saved_parita_(Parita), saved_timeout_(NetworkConnectTimeoutMs) {
    NetworkConnectTimeoutMs = 1000;
  }
  ~NetworkDriverTest() override {
    CloseAllPorts();
    SetNetworkLineResolver(nullptr);
    Parita = saved_parita_;
    NetworkConnectTimeoutMs = saved_timeout_;
  }

  // COM index `index` is the network line `line`.
  void UseLine(NetworkLine line, int index = 0) {
    SetNetworkLineResolver([line, index](int i) {
      return i == index ? std::optional<NetworkLine>(line) : std::nullopt;
    });
  }
  static NetworkLine Line(NetworkLine::Protocol scheme, uint16_t port) {
    NetworkLine line;
    line.Scheme = scheme;
    line.Host = "127.0.0.1";
    line.Port = port;
    line.Text = "test";
    return line;
  }

  bool saved_parita_;
  int saved_timeout_;
};

// The server's answers to the option and the settings, and what the line makes of them.
TEST_F(NetworkDriverTest, TheLineOpensOnlyWhenTheServerSetsWhatWasAsked) {
  struct Case {
    const char* name;
    bool mark_parity;
    int baud;
    Bytes answer;
    bool opens;
    const char* failure;  // the start of what the log says
  };
  const Case cases[] = {
      {"agreed", false, 19200, Join({kAgree, Answers({0, 0, 0x4B, 0}, 1)}), true, ""},
      {"mark parity agreed", true, 9600, Join({kAgree, Answers({0, 0, 0x25, 0x80}, 4)}), true,
       ""},
      // A rate with 0xFF in it travels doubled both ways.
      {"rate with 0xFF", false, 65535, Join({kAgree, Answers({0, 0, 0xFF, 0xFF}, 1)}), true, ""},
      {"parity answered otherwise", true, 19200, Join({kAgree, Answers({0, 0, 0x4B, 0}, 1)}),
       false, "server odmítl nastavení: parita – požadováno MARK, server odpověděl NONE"},
      {"rate answered otherwise", false, 19200, Join({kAgree, Answers({0, 0, 0x25, 0x80}, 1)}),
       false, "server odmítl nastavení: rychlost – požadováno 19200, server odpověděl 9600"},
      {"option refused", false, 19200, {IAC, DONT, COM, IAC, WILL, BIN, IAC, DO, BIN}, false,
       "server nepřijal volbu RFC 2217"},
      {"binary refused", false, 19200, {IAC, DO, COM, IAC, WONT, BIN, IAC, DO, BIN}, false,
       "server nepřijal binární přenos"},
      {"no answer to the settings", false, 19200, kAgree, false,
       "server neodpověděl na nastavení linky"},
      {"silent server", false, 19200, {}, false, "server nepotvrdil volbu RFC 2217"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.answer);
    UseLine(Line(NetworkLine::Protocol::Rfc2217, server.Port()));
    Parita = c.mark_parity;
    auto port = std::make_unique<TSer_Port>(0, c.baud);
    EXPECT_EQ(port->Opened, c.opens);
    EXPECT_EQ(NetworkLineFailure(0).rfind(c.failure, 0), 0u) << NetworkLineFailure(0);
    port.reset();
    CloseAllPorts();

    const Bytes sent = server.Received();
    EXPECT_TRUE(Contains(sent, {IAC, WILL, COM, IAC, DO, BIN, IAC, WILL, BIN}));
    if (c.answer.size() > kAgree.size() || c.opens) {
      const auto b = static_cast<uint32_t>(c.baud);
      EXPECT_TRUE(Contains(sent, Sub(1, {uint8_t(b >> 24), uint8_t(b >> 16), uint8_t(b >> 8),
                                         uint8_t(b)})));
      EXPECT_TRUE(Contains(sent, Join({Sub(2, {8}), Sub(3, {uint8_t(c.mark_parity ? 4 : 1)}),
                                       Sub(4, {1}), Sub(5, {1})})));
    }
    // RTS and DTR stay the converter's unless the line asks for them.
    EXPECT_FALSE(Contains(sent, Sub(5, {11})));
  }
}

TEST_F(NetworkDriverTest, OptionsTheServerOffersAreDeclinedOnce) {
  ScriptedServer server(
      Join({{IAC, WILL, 1, IAC, DO, 3, IAC, WILL, 1}, kAgree, Answers({0, 0, 0x4B, 0}, 1)}));
  UseLine(Line(NetworkLine::Protocol::Rfc2217, server.Port()));
  Parita = false;
  { TSer_Port port(0, 19200); EXPECT_TRUE(port.Opened); }
  CloseAllPorts();
  const Bytes sent = server.Received();
  EXPECT_TRUE(Contains(sent, {IAC, DONT, 1}));
  EXPECT_TRUE(Contains(sent, {IAC, WONT, 3}));
  EXPECT_EQ(std::count(sent.begin(), sent.end(), DONT), 1);
}

// 0xFF is a frame's byte like any other: doubled on its way out, undoubled on its way in.
TEST_F(NetworkDriverTest, ByteFFCrossesTheTelnetLineBothWays) {
  ScriptedServer server(Join({kAgree, Answers({0, 0, 0x4B, 0}, 1)}));
  NetworkLine line = Line(NetworkLine::Protocol::Rfc2217, server.Port());
  line.ControlLines = true;
  UseLine(line);
  Parita = false;
  TSer_Port port(0, 19200);
  ASSERT_TRUE(port.Opened);
  const uint8_t frame[] = {0x01, 0xFF, 0x06, 0xFF};
  port.BeginTransmit();
  EXPECT_TRUE(port.WriteBlock(frame, sizeof frame));
  port.EndTransmit();
  server.Send({0x06, IAC, IAC, 0x41, IAC, WILL, 1});
  EXPECT_EQ(port.ReadByte(1000), 0x06);
  EXPECT_EQ(port.ReadByte(1000), 0xFF);
  EXPECT_EQ(port.ReadByte(1000), 0x41);
  EXPECT_EQ(port.ReadByte(50), -1);
  port.Close();
  const Bytes sent = server.Received();
  EXPECT_TRUE(Contains(sent, {0x01, IAC, IAC, 0x06, IAC, IAC}));
  // Asked for: RTS on before the frame and off after it, as control requests.
  EXPECT_TRUE(Contains(sent, Join({Sub(5, {11}), {0x01}})));
  EXPECT_TRUE(Contains(sent, Sub(5, {12})));
}

TEST_F(NetworkDriverTest, ARawLineCarriesTheBytesAsTheyAre) {
  ScriptedServer server({0x06, 0xFF});
  UseLine(Line(NetworkLine::Protocol::Raw, server.Port()));
  TSer_Port port(0, 19200);
  ASSERT_TRUE(port.Opened);
  const uint8_t frame[] = {0x01, 0xFF, 0x05};
  port.BeginTransmit();
  EXPECT_TRUE(port.WriteBlock(frame, sizeof frame));
  port.EndTransmit();
  EXPECT_EQ(port.ReadByte(1000), 0x06);
  EXPECT_EQ(port.ReadByte(1000), 0xFF);
  std::vector<std::string> dump;
  port.Port->Ops.DumpState(port.Port, [&](const std::string& l) { dump.push_back(l); });
  ASSERT_FALSE(dump.empty());
  EXPECT_EQ(dump.back(), "Network: socket  host: 127.0.0.1  port: " +
                             std::to_string(server.Port()) +
                             "  connected: 1  bytes in/out: 2/3");
  port.Close();
  EXPECT_EQ(server.Received(), (Bytes{0x01, 0xFF, 0x05}));
}

TEST_F(NetworkDriverTest, LinesThatCannotOpenSayWhy) {
  // A port nobody listens on: taken from a listener that is closed again.
  uint16_t closed_port = 0;
  { ScriptedServer gone({}); closed_port = gone.Port(); }
  struct Case {
    const char* name;
    NetworkLine line;
    const char* failure;
    bool tried_again;  // a lost device, opened again at the re-checks
  };
  NetworkLine refused = Line(NetworkLine::Protocol::Raw, 1);
  refused.Refusal = "hodnota socket://x v [Porty]: chybí číslo portu TCP";
  NetworkLine unknown_name = Line(NetworkLine::Protocol::Raw, 7000);
  unknown_name.Host = "no-such-converter.invalid";
  const Case cases[] = {
      {"refused value", refused, "hodnota socket://x v [Porty]: chybí číslo portu TCP", false},
      {"nobody listens", Line(NetworkLine::Protocol::Raw, closed_port),
       "spojení s převodníkem 127.0.0.1:", true},
      {"unknown name", unknown_name, "jméno no-such-converter.invalid ", true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseLine(c.line, index);
    TSer_Port port(index, 19200);
    EXPECT_FALSE(port.Opened);
    EXPECT_EQ(NetworkLineFailure(index).rfind(c.failure, 0), 0u) << NetworkLineFailure(index);
    EXPECT_EQ(port.DeviceLost(), c.tried_again);
    ++index;  // each on a line of its own: a failed line waits before it tries again
  }
}

// A converter that ends the connection is a lost device; after the back-off it is reached again.
TEST_F(NetworkDriverTest, ADroppedConnectionIsALostDeviceThatComesBack) {
  auto server = std::make_unique<ScriptedServer>(Bytes{'P', 'o', 'r', 't', ' ', 'i', 'n', ' ',
                                                       'u', 's', 'e', '\r', '\n'},
                                                 100);
  UseLine(Line(NetworkLine::Protocol::Raw, server->Port()));
  TSer_Port port(0, 19200);
  ASSERT_TRUE(port.Opened);
  for (int i = 0; i < 100 && !port.DeviceLost(); ++i) port.ReadByte(20);
  ASSERT_TRUE(port.DeviceLost());
  EXPECT_NE(NetworkLineFailure(0).find("převodník ukončil spojení se slovy „Port in use“"),
            std::string::npos)
      << NetworkLineFailure(0);
  EXPECT_FALSE(port.WriteBlock(reinterpret_cast<const uint8_t*>("x"), 1));

  ScriptedServer back({});
  UseLine(Line(NetworkLine::Protocol::Raw, back.Port()));
  bool reopened = port.Reopen();
  for (int i = 0; i < 300 && !reopened; ++i) {
    usleep(10000);
    reopened = port.Reopen();
  }
  EXPECT_TRUE(reopened);
  EXPECT_FALSE(port.DeviceLost());
  EXPECT_TRUE(NetworkLineFailure(0).empty());
}

// A converter away when the program starts is tried again as a lost device is; work that needs
// the line tries at once, inside the back-off. A connection the converter ended while the line
// was quiet is seen when asked, before any frame is written to it.
TEST_F(NetworkDriverTest, AConverterAwayAtTheStartIsReachedWhenItComes) {
  uint16_t its_port = 0;
  { ScriptedServer gone({}); its_port = gone.Port(); }
  UseLine(Line(NetworkLine::Protocol::Raw, its_port));
  TSer_Port port(0, 19200);
  EXPECT_FALSE(port.Opened);
  ASSERT_TRUE(port.DeviceLost());

  auto server = std::make_unique<ScriptedServer>(Bytes{}, -1, its_port);
  EXPECT_FALSE(port.Reopen());  // the back-off of the failed first attempt
  AttemptNetworkLineNow(0);
  ASSERT_TRUE(port.Reopen());
  EXPECT_TRUE(port.Opened);
  EXPECT_TRUE(port.StillThere());

  server.reset();  // the converter ends the connection
  bool there = true;
  for (int i = 0; i < 500 && there; ++i) {
    usleep(10000);
    there = port.StillThere();
  }
  EXPECT_FALSE(there);
  EXPECT_TRUE(port.DeviceLost());
}

}  // namespace
