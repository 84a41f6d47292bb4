#pragma once
// Blocking socket plumbing shared by the fakes: a loopback listener that serves each
// connection on a thread of its own, exact writes, and reading an HTTP head. Failures of the
// test environment itself (no socket, no bind) abort, since no test can run without them.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace varnel::fakes {

// Listens on 127.0.0.1 at an ephemeral port and runs `serve(fd)` for each connection on a
// thread of its own; `serve` closes the fd. The destructor shuts every open connection down
// (so blocked reads return) and joins all threads.
class LoopbackListener {
  public:
    explicit LoopbackListener(std::function<void(int fd)> serve);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return port_; }
    // Forgets `fd` before `serve` closes it.
    void release(int fd);

  private:
    void accept_loop();

    std::function<void(int)> serve_;
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<int> open_fds_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// A loopback port that nothing listens on (bound once, then closed), for refused connections.
std::uint16_t closed_loopback_port();
// A connection to 127.0.0.1:`port`, or -1.
int connect_loopback(std::uint16_t port);

bool write_all(int fd, std::string_view data);
// Reads up to and including the blank line that ends an HTTP head. Bytes read past it are
// left in `rest`. Empty when the peer closed first.
std::optional<std::string> read_head(int fd, std::string& rest);
// Reads until `buffer` holds `size` bytes; false when the peer closed first.
bool read_exact(int fd, std::string& buffer, std::size_t size);

}  // namespace varnel::fakes
