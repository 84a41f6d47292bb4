/*
 * Runs one request per connection: serve reads and parses the head and body, records the request,
 * calls the observer outside the lock, asks reply_for for a Reply, and then answers, withholds or
 * cuts off the answer. One mutex_ guards routes, default reply, observer, recorded requests and
 * the three flags. One condition variable, changed_, wakes both wait_for_requests callers and
 * serve threads sitting out a delay, a hold or a stall. The release flags and stopping_ are never
 * reset, so a wait that begins after they are set ends at once.
 */
#include "tests/fakes/fake_server.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace varnel::fakes {
namespace {

bool iequals(std::string_view a, std::string_view b) {
    // The size check comes first so std::equal never reads past b; each char goes through unsigned
    // char because std::tolower on a negative char is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

// The request line and headers of `head`; false when it is not HTTP.
bool parse_head(const std::string& head, RecordedRequest& request) {
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    std::istringstream first(line);
    std::string version;
    if (!(first >> request.method >> request.target >> version)) return false;
    // The blank line that ends the head arrives as a lone CR, or empty without one; lines without
    // a colon are skipped, and repeated headers all stay, in order.
    while (std::getline(lines, line) && line != "\r" && !line.empty()) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        request.headers.emplace_back(trim(std::string_view(line).substr(0, colon)),
                                     trim(std::string_view(line).substr(colon + 1)));
    }
    return true;
}

std::string chunked(std::string_view body) {
    std::ostringstream out;
    constexpr size_t kChunk = 64 * 1024;
    // Pieces of 64 KiB with hex sizes: a 70000-byte body gives "10000" with 65536 bytes, then
    // "1170" with 4464 bytes, then the zero chunk. An empty body is only the zero chunk.
    for (size_t at = 0; at < body.size(); at += kChunk) {
        const auto piece = body.substr(at, kChunk);
        out << std::hex << piece.size() << "\r\n" << piece << "\r\n";
    }
    out << "0\r\n\r\n";
    return out.str();
}

}  // namespace

bool RecordedRequest::has_header(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return iequals(header.first, name); });
}

std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) return value;
    }
    return {};
}

std::string RecordedRequest::host() const {
    std::string value = header("Host");
    // Cuts at the last colon: "api.example:8443" gives "api.example", a Host without a port stays
    // whole, and no Host header gives an empty string.
    return value.substr(0, value.rfind(':') == std::string::npos ? value.size() : value.rfind(':'));
}

FakeServer::FakeServer() = default;

// The body runs before any member is destroyed, so stopping_ is set and every waiting serve thread
// is woken before listener_, declared last and so destroyed first, goes away.
FakeServer::~FakeServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

std::string FakeServer::url(std::string_view path_and_query) const {
    return "http://127.0.0.1:" + std::to_string(port()) + std::string(path_and_query);
}

void FakeServer::route(std::string host, std::string path_prefix, Responder responder) {
    std::lock_guard lock(mutex_);
    // Inserting at the front makes reply_for, which takes the first match, prefer the newest
    // route.
    routes_.insert(routes_.begin(),
                   {std::move(host), std::move(path_prefix), std::move(responder)});
}

void FakeServer::route(std::string host, std::string path_prefix, Reply reply) {
    route(std::move(host), std::move(path_prefix),
          [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void FakeServer::set_default(Reply reply) {
    std::lock_guard lock(mutex_);
    default_reply_ = std::move(reply);
}

void FakeServer::on_request(std::function<void(const RecordedRequest&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> FakeServer::wait_for_requests(
    std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
    return requests_;
}

void FakeServer::release_stalled() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

void FakeServer::release_held() {
    {
        std::lock_guard lock(mutex_);
        held_released_ = true;
    }
    changed_.notify_all();
}

// mutex_ is held while the responder runs, so a responder must not call any FakeServer member that
// locks it, because std::mutex is not recursive.
Reply FakeServer::reply_for(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    for (const Route& route : routes_) {
        if ((route.host.empty() || iequals(route.host, request.host())) &&
            request.target.starts_with(route.path_prefix)) {
            return route.responder(request);
        }
    }
    return default_reply_;
}

void FakeServer::serve(int fd) {
    std::string rest;
    RecordedRequest request;
    const auto head = read_head(fd, rest);
    // rest holds the bytes read past the head and seeds the body before read_exact is called with
    // the Content-Length, which is zero when the header is absent. A request that does not arrive
    // whole is neither recorded nor answered.
    bool complete = head && parse_head(*head, request);
    if (complete) {
        const std::string length = request.header("Content-Length");
        request.body = std::move(rest);
        complete = read_exact(fd, request.body, length.empty() ? 0 : std::stoul(length));
    }
    if (complete) {
        // The observer is copied under the lock and called after it is released, so it may call
        // requests() without deadlock, and it runs before any delay starts.
        std::function<void(const RecordedRequest&)> observer;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            observer = observer_;
        }
        changed_.notify_all();
        if (observer) observer(request);

        const Reply reply = reply_for(request);
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, reply.delay, [&] { return stopping_; });
        if (reply.mode == Reply::Mode::Stall) {
            changed_.wait(lock, [&] { return stopping_ || released_; });
        }
        if (reply.mode == Reply::Mode::Hold) {
            changed_.wait(lock, [&] { return stopping_ || held_released_; });
        }
        // Drop never answers, and Stall closes silently even once released; once stopping_ is set,
        // nothing is answered.
        const bool answer =
            !stopping_ && (reply.mode == Reply::Mode::Answer || reply.mode == Reply::Mode::Hold ||
                           reply.mode == Reply::Mode::BreakOffBody);
        lock.unlock();
        if (answer) {
            std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Fake Reason\r\n";
            for (const auto& [key, value] : reply.headers) out += key + ": " + value + "\r\n";
            out += reply.chunked ? "Transfer-Encoding: chunked\r\n"
                                 : "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
            out += "Connection: close\r\n\r\n";
            // Content-Length still names the full size, so a 10-byte body is announced as 10 and
            // only its first 5 bytes are sent before the close.
            if (reply.mode == Reply::Mode::BreakOffBody) {
                out += reply.body.substr(0, reply.body.size() / 2);
            } else {
                out += reply.chunked ? chunked(reply.body) : reply.body;
            }
            write_all(fd, out);
        }
    }
    listener_.release(fd);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

}  // namespace varnel::fakes
