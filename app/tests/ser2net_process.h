// ser2net, the serial device server of the network line's end-to-end tests and benchmark: one
// device served on two loop-back ports, as a raw TCP stream and as telnet(rfc2217), set up as
// the docs tell a converter to be.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/binary_fixture.h"

namespace kalmira_e2e {

inline std::string Ser2netBinary() {
  for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net", "/usr/local/sbin/ser2net"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

// Two TCP ports of the loop-back address that nobody uses now (held together while they are
// chosen, so they differ).
inline std::pair<uint16_t, uint16_t> FreePorts() {
  uint16_t ports[2] = {};
  int fds[2] = {};
  for (int i = 0; i < 2; ++i) {
    fds[i] = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fds[i], reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fds[i], reinterpret_cast<sockaddr*>(&a), &len);
    ports[i] = ntohs(a.sin_port);
  }
  close(fds[0]);
  close(fds[1]);
  return {ports[0], ports[1]};
}

// Whether something listens on `port` of the loop-back address, told by the kernel's table of
// TCP sockets rather than by connecting: a client that came and went would have ser2net open
// the device and close it again behind the test's back, and a client that comes meanwhile is
// told "Port's device already in use".
inline bool Listening(uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  char wanted[16];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;  // 0A: TCP_LISTEN
  }
  return false;
}

// ser2net serving one device on two ports, raw and RFC 2217, as the docs set a converter up:
// the previous client is kicked off when a new one comes, and bytes go on at once.
class Ser2net {
 public:
  Ser2net() {
    const std::pair<uint16_t, uint16_t> ports = FreePorts();
    raw_port_ = ports.first;
    telnet_port_ = ports.second;
  }
  ~Ser2net() { Stop(); }

  // A converter set up as plain Telnet, without the COM Port Control option: it refuses the
  // option when asked. Before Start.
  void WithoutComPortControl() { com_port_control_ = false; }

  std::string Raw() const { return "socket://127.0.0.1:" + std::to_string(raw_port_); }
  std::string Telnet() const { return "rfc2217://127.0.0.1:" + std::to_string(telnet_port_); }

  // Writes the configuration for `device` (the first time) and starts the server; true once
  // both ports listen.
  bool Start(const std::string& device = "") {
    if (!device.empty()) {
      config_ = device + ".ser2net.yaml";
      const std::string connector = "  connector: serialdev," + device + ",19200n81,local\n";
      const std::string options = "  options:\n    kickolduser: true\n    chardelay: false\n";
      std::ofstream(config_) << "connection: &raw\n  accepter: tcp(nodelay),127.0.0.1,"
                             << raw_port_ << "\n" << connector << options
                             << "connection: &rfc2217\n  accepter: "
                             << (com_port_control_ ? "telnet(rfc2217)" : "telnet")
                             << ",tcp(nodelay),127.0.0.1,"
                             << telnet_port_ << "\n" << connector << options;
    }
    const std::string binary = Ser2netBinary();
    std::vector<std::string> words = {binary, "-n", "-u", "-c", config_, "-P", config_ + ".pid"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string log = config_ + ".log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      pid_ = -1;
      return false;
    }
    return WaitUntil([&] { return Listening(raw_port_) && Listening(telnet_port_); });
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  uint16_t raw_port_;
  uint16_t telnet_port_;
  std::string config_;
  bool com_port_control_ = true;
  pid_t pid_ = -1;
};

}  // namespace kalmira_e2e
