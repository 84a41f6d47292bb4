#pragma once
// FakeServer: a loopback stand-in for every remote service of the application.
//
// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port. It records each request exactly as
// it arrived (method, raw target, headers, body) and answers by the first route whose host
// and path prefix match, else by the default reply. A reply can be delayed, can be held back
// until `release_held`, can stall until `release_stalled` or destruction, can drop the
// connection without an answer, or can break off in the middle of its body. Every connection
// carries one exchange and is then closed.
//
// Requests reach it directly (http://127.0.0.1:port/...) or through ConnectProxy, which
// hands it the decrypted traffic of the real https:// endpoints; `host()` then names the
// service the client meant. Threads: one acceptor plus one per connection, all joined by the
// destructor, which first lets every delayed, held or stalled reply go unanswered.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/fakes/socket_io.hpp"

namespace varnel::fakes {

struct RecordedRequest {
    std::string method;
    std::string target;  // raw, as on the request line
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Whether a header of that name was sent, and its first value (names without case).
    bool has_header(std::string_view name) const;
    std::string header(std::string_view name) const;
    // The Host header without its port.
    std::string host() const;
};

struct Reply {
    enum class Mode {
        Answer,       // status, headers and body
        Hold,         // answer so once released; unanswered at destruction
        Stall,        // never answer until released; then close
        Drop,         // close the connection without a byte
        BreakOffBody  // announce the body's length, send half of it, close
    };
    int status = 200;
    std::string body{};
    std::vector<std::pair<std::string, std::string>> headers{};
    std::chrono::milliseconds delay{0};
    bool chunked = false;  // send the body chunked, without Content-Length
    Mode mode = Mode::Answer;
};

class FakeServer {
  public:
    using Responder = std::function<Reply(const RecordedRequest&)>;

    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    // "http://127.0.0.1:<port>" followed by `path_and_query`.
    std::string url(std::string_view path_and_query = "/") const;

    // Answers requests for `host` (empty: any host) whose target starts with `path_prefix`.
    // Later routes are tried first, so a test can override a standing route.
    void route(std::string host, std::string path_prefix, Responder responder);
    void route(std::string host, std::string path_prefix, Reply reply);
    void set_default(Reply reply);

    // Called with each request as soon as it is recorded (before any delay).
    void on_request(std::function<void(const RecordedRequest&)> observer);

    std::vector<RecordedRequest> requests() const;
    // Waits until at least `count` requests were recorded; returns them all either way.
    std::vector<RecordedRequest> wait_for_requests(std::size_t count,
                                                   std::chrono::milliseconds timeout) const;
    // Lets every stalled reply go (the connection is closed without an answer).
    void release_stalled();
    // Sends every held reply, and later ones at once.
    void release_held();

  private:
    struct Route {
        std::string host;
        std::string path_prefix;
        Responder responder;
    };

    void serve(int fd);
    Reply reply_for(const RecordedRequest& request);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Route> routes_;
    Reply default_reply_;
    std::function<void(const RecordedRequest&)> observer_;
    std::vector<RecordedRequest> requests_;
    bool released_ = false;
    bool held_released_ = false;
    bool stopping_ = false;
    LoopbackListener listener_{[this](int fd) { serve(fd); }};  // last: stops first
};

}  // namespace varnel::fakes
