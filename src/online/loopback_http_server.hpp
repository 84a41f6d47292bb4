#pragma once
// An HTTP server on both loopback addresses whose every connection has bounded
// cost, for a server that any local program (or web page) can reach.
//
// It binds 127.0.0.1 and [::1] on one port, so that no other local user can
// take the address family that a client tries first for "localhost". It
// accepts the connections itself and reads each request head itself, because
// the HTTP library grows an unfinished line without limit and gives every read
// a fresh time-out; parsing, routing and writing the answer stay the library's
// (its handlers, error handler and settings apply). Limits:
//   - a request head of at most `max_head_bytes` and `max_header_lines` lines,
//     else 431 with a plain-text body;
//   - one deadline for the whole connection from its acceptance (waiting,
//     reading, handling and writing); a connection that misses it is closed
//     without an answer;
//   - `workers` threads, so one stalled client does not hold up the others,
//     and at most `max_connections` connections served or waiting: more are
//     closed as soon as they are accepted, so idle connections cannot use up
//     the process's file descriptors.
// One request per connection.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

#include "quillet/src/result.hpp"

namespace varnel {

struct HttpLimits {
    std::size_t max_head_bytes = 8192;
    std::size_t max_header_lines = 64;
    std::size_t max_body_bytes = 4096;
    std::chrono::milliseconds deadline{3000};
    std::size_t workers = 8;
    std::size_t max_connections = 32;
};

class LoopbackHttpServer : public httplib::Server {
  public:
    // `on_refused` hears every request refused by a limit, with the reason.
    LoopbackHttpServer(HttpLimits limits, std::function<void(std::string_view)> on_refused);
    ~LoopbackHttpServer() override;  // stops serving and waits for every thread

    // Binds both loopback addresses on `port` (0: one free port for both) and
    // answers the port. A system without IPv6 leaves [::1] to nobody, so there
    // 127.0.0.1 alone is enough. Fails with the system's reason.
    quillet::Result<std::uint16_t> bind_loopback(std::uint16_t port);
    // Serves on threads of its own until destruction.
    void start();

  private:
    void accept_loop();
    void accept_from(int listener);
    void serve_worker();
    struct Connection {
        int fd;
        std::chrono::steady_clock::time_point deadline;
    };
    void serve_connection(Connection connection);

    const HttpLimits limits_;
    const std::function<void(std::string_view)> on_refused_;
    std::vector<int> listeners_;
    int wake_fd_ = -1;  // an eventfd that ends the accept loop

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Connection> waiting_;
    std::size_t in_service_ = 0;
    bool stopping_ = false;

    std::thread acceptor_;
    std::vector<std::thread> workers_;
};

}  // namespace varnel
