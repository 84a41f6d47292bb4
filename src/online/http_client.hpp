#pragma once
// HTTP client: the one way the application talks to remote services.
//
// Three ways to send share one libcurl set-up:
//  - `fetch`        blocks the calling thread until the exchange ends or times out;
//  - `fetch_async`  hands the same request to one background thread that drives every
//                   transfer in flight; the caller never waits on the network;
//  - `get_small`    a blocking GET whose body is read whole up to `kSmallBodyLimit` and whose
//                   status of 400 or more counts as a failure.
//
// Every reply body is held in memory, so every request has a body limit: a server that
// streams without end fails the request there instead of filling the process until the
// time-out.
//
// Invariants of every request: only http and https, TLS peers always verified, redirects
// never followed, no signals raised, and every wait bounded (connect and total time-outs).
// Proxies and trust anchors follow the environment, read per request: HTTP_PROXY,
// HTTPS_PROXY, ALL_PROXY and NO_PROXY (each also in lower case, which wins), SSL_CERT_FILE
// and SSL_CERT_DIR. libcurl alone ignores upper-case HTTP_PROXY and both certificate
// variables, hence the mapping here.
//
// Cost: one connection per request (nothing is pooled); the background thread is started on
// the first asynchronous request and lives until the process ends, abandoning transfers still
// in flight then.

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillet/src/result.hpp"

namespace varnel::http {

using quillet::Result;

inline constexpr std::chrono::milliseconds kDefaultConnectTimeout{10'000};
inline constexpr std::chrono::milliseconds kDefaultTimeout{30'000};
// Ample for the services' records and answers; a request that expects more says so.
inline constexpr std::size_t kDefaultBodyLimit = 1024 * 1024;
inline constexpr std::size_t kSmallBodyLimit = 10 * 1024 * 1024;

enum class Method { Get, Post };

struct Request {
    Method method = Method::Get;
    std::string url;
    // Extra header lines "Name: value". A POST carries no Content-Type, Expect or other
    // header unless given here.
    std::vector<std::string> headers{};
    std::string body{};  // sent by Post only, byte for byte
    std::chrono::milliseconds connect_timeout = kDefaultConnectTimeout;
    std::chrono::milliseconds timeout = kDefaultTimeout;  // the whole exchange
    std::size_t body_limit = kDefaultBodyLimit;           // a longer body fails the request
};

// The time limit that ended an exchange before its response arrived, by the phase libcurl was in
// when it gave up: still connecting (name, TCP, proxy, TLS) is the connect limit, unless the
// whole-exchange limit is the shorter one; once connected, only the whole-exchange limit is left.
// libcurl's text alone would not tell them apart ("Connection timed out", "Failed to connect ...:
// Timeout was reached", "Operation timed out").
enum class TimeLimit { None, Connect, Whole };

struct Response {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // of the final response
    std::string body;
    // Set when the status line and headers arrived but the body then broke off; `body`
    // holds what came before the break.
    std::optional<std::string> body_error;

    // The first header of that name, compared without regard to case; empty when absent.
    std::string header(std::string_view name) const;
    // The body as UTF-8 text, decoded by the charset of Content-Type (UTF-8 when none is
    // named); bytes that do not decode become U+FFFD.
    std::string text() const;
};

// A response, or why none arrived: the client's error text and the time limit that ended the
// exchange, if one did.
class Fetched : public Result<Response> {
  public:
    Fetched(Response response) : Result(std::move(response)) {}
    Fetched(quillet::Error error, TimeLimit ended_by = TimeLimit::None)
        : Result(std::move(error)), ended_by_(ended_by) {}

    TimeLimit ended_by() const { return ended_by_; }

  private:
    TimeLimit ended_by_ = TimeLimit::None;
};

// Sets libcurl up for the process; start-up calls it before any other thread runs. The first
// request calls it too, so code that never went through start-up (tests, tools) still works.
void init();

// Blocking exchange. Fails (with the client's error text) only when no response arrived:
// bad URL, name resolution, proxy, connection, TLS, time-out before the headers, or an
// exceeded body limit. Any status is a response.
Fetched fetch(const Request& request);

// Runs `fetch` on the background thread; `done` is called there, exactly once, unless the
// process ends first.
void fetch_async(Request request, std::function<void(Fetched)> done);
std::future<Fetched> fetch_async(Request request);

// Blocking GET of a small document: the body, or a failure when no response arrived, the body
// exceeds kSmallBodyLimit, or the status is 400 or more.
Result<std::string> get_small(const std::string& url);

// "404 Not Found": the number and the standard reason phrase (the number alone when the
// code has none).
std::string status_text(long status);

}  // namespace varnel::http
