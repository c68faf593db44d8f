#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane_sim {

// A pseudo-terminal standing in for the serial line, reachable at a symbolic link.
// The simulator keeps its own descriptor of the slave side open from the start: the master
// then never reads EIO while no client has the device open, and the client's TIOCEXCL (taken
// after ours was opened) does not shut the simulator out. It takes no flock on the slave.
class PtyLink {
 public:
  // Creates the pty, sets it raw and links `link_path` to its slave device. On failure returns
  // empty and says why in `error`.
  // The slave starts at `baud`.
  static std::optional<PtyLink> create(const std::string& link_path, std::uint32_t baud,
                                       std::string& error);

  PtyLink(PtyLink&& other) noexcept;
  PtyLink& operator=(PtyLink&&) = delete;
  PtyLink(const PtyLink&) = delete;
  ~PtyLink();

  int master_fd() const { return master_fd_; }
  const std::string& device() const { return device_; }
  const std::string& link_path() const { return link_path_; }

  // The rate the client has set on its side of the line (bits per second; 0 when unknown).
  std::uint32_t client_baud() const;

  // Drops bytes waiting on the client's side that nobody read (used when the queue is full).
  void discard_unread_output() const;

 private:
  PtyLink(int master_fd, int slave_fd, std::string device, std::string link_path)
      : master_fd_(master_fd),
        slave_fd_(slave_fd),
        device_(std::move(device)),
        link_path_(std::move(link_path)) {}

  int master_fd_ = -1;
  int slave_fd_ = -1;
  std::string device_;
  std::string link_path_;
};

}  // namespace orvane_sim
