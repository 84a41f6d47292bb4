#pragma once
// An HTTP server on both loopback addresses whose every connection has bounded
// cost, for a server that any local program (or web page) can reach.
//
// It binds 127.0.0.1 and [::1] on one port, so that no other local user can
// take the address family that a client tries first for "localhost", and it
// talks only to programs of its own user: a connection whose other end belongs
// to another user, or whose owner the kernel cannot tell, is closed as soon as
// it is accepted, unread and holding no place (see loopback_peer). The first
// such refusal of each kind goes to `on_refused`, later ones do not. One
// thread, the reception, accepts every connection and reads its request head
// without blocking, because the HTTP library grows an unfinished line without
// limit and gives every read a fresh time-out. A head ends where the library
// ends it (at the first line that is exactly CR LF after the request line; the
// library skips lines that end in a bare LF), and a complete head within the
// limits goes, exactly as read, to one of `workers` threads: parsing, routing
// and writing the answer stay the library's (its handlers, error handler and
// settings apply). Limits:
//   - a request head of at most `max_head_bytes` and `max_header_lines` header
//     lines, else 431 with a plain-text body;
//   - one deadline for the whole connection from its acceptance (waiting,
//     reading, handling and writing); a connection that misses it is closed
//     without an answer;
//   - at most `max_connections` connections at once, so idle connections
//     cannot use up the process's file descriptors. When all are taken, a new
//     connection takes the place of one already answered, else of the one
//     that has waited longest for its request head: a client that holds
//     connections open cannot keep out one that sends its request at once.
//     At most `max_connections` are pushed out in any `eviction_window`;
//     beyond that, new connections wait in the listener's queue. A client
//     that reopens every connection it loses therefore cannot push out a
//     newcomer before the newcomer's request has been read.
// After an answer the server shuts down its sending side and reads what the
// client still sends for at most `drain` before it closes: a socket closed
// with unread input resets the connection, and the client would lose the
// answer (a 431, or a refusal of a body it is still sending).
// One request per connection. "Range" is ignored: every answer is whole.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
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
    std::chrono::milliseconds drain{500};
    std::chrono::milliseconds eviction_window{100};
    std::size_t workers = 8;
    std::size_t max_connections = 32;
};

class LoopbackHttpServer : public httplib::Server {
  public:
    // `on_refused` hears every request refused by a limit, and the first
    // connection refused for its owner, with the reason.
    LoopbackHttpServer(HttpLimits limits, std::function<void(std::string_view)> on_refused);
    ~LoopbackHttpServer() override;  // stops serving and waits for every thread

    // Binds both loopback addresses on `port` (0: one free port for both) and
    // answers the port. A system without IPv6 leaves [::1] to nobody, so there
    // 127.0.0.1 alone is enough. Fails with the system's reason.
    quillet::Result<std::uint16_t> bind_loopback(std::uint16_t port);
    // Serves on threads of its own until destruction.
    void start();

  private:
    using Clock = std::chrono::steady_clock;
    // A connection in the reception: reading its head, or answered and draining.
    struct Arrival {
        int fd;
        Clock::time_point until;  // its deadline, or the end of its drain
        bool draining = false;
        std::string bytes;  // what it sent so far
    };
    // A complete head, with whatever of the body came with it, for a worker.
    struct Request {
        int fd;
        Clock::time_point deadline;
        std::string head;
        std::string body_start;
    };

    void receive_loop();
    void accept_from(int listener, std::list<Arrival>& arrivals);
    // Whether the connection's other end belongs to this process's user.
    bool from_this_user(int fd);
    // Pushes one out when every place is taken; only while admitting.
    void make_room(std::list<Arrival>& arrivals);
    // Whether a new connection can be taken now: room, or one to push out
    // within the eviction budget. Forgets evictions older than the window.
    bool admitting(const std::list<Arrival>& arrivals, Clock::time_point now);
    bool read_from(Arrival& arrival);
    bool refuse(Arrival& arrival, const std::string& reason);
    void serve_worker();
    void wake_reception();

    const HttpLimits limits_;
    const std::function<void(std::string_view)> on_refused_;
    std::vector<int> listeners_;
    int wake_fd_ = -1;  // an eventfd: a connection was answered, or the server stops
    std::deque<Clock::time_point> evictions_;  // the reception's, within the window
    bool told_other_user_ = false;    // the reception's
    bool told_unknown_owner_ = false;  // the reception's

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Request> requests_;
    std::vector<int> answered_;  // back from the workers, to drain
    std::size_t with_workers_ = 0;  // in `requests_`, in service or in `answered_`
    bool stopping_ = false;

    std::thread reception_;
    std::vector<std::thread> workers_;
};

}  // namespace varnel
