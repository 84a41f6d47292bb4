#include "src/online/loopback_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "src/online/loopback_peer.hpp"

namespace varnel {

namespace {

using Clock = std::chrono::steady_clock;

std::string system_reason(int error) {
    return std::generic_category().message(error);
}

// Milliseconds left until `deadline`, for poll(): 0 once it has passed.
int millis_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

bool wait_for(int fd, short events, Clock::time_point deadline) {
    pollfd entry{fd, events, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, millis_until(deadline));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// A listening socket on the loopback address of `family`, or the errno.
std::pair<int, int> listen_loopback(int family, std::uint16_t port) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return {-1, errno};
    const int yes = 1;
    // SO_REUSEPORT stays off: it would let a second process share the port.
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_storage address{};
    socklen_t length;
    if (family == AF_INET) {
        auto& in = reinterpret_cast<sockaddr_in&>(address);
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof in;
    } else {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        in6.sin6_addr = in6addr_loopback;
        length = sizeof in6;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 64) != 0) {
        const int error = errno;
        ::close(fd);
        return {-1, error};
    }
    return {fd, 0};
}

std::uint16_t bound_port(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

void peer_or_local(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                         : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    char text[INET6_ADDRSTRLEN] = "";
    port = 0;
    if (got == 0 && address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        port = ntohs(in.sin_port);
    } else if (got == 0 && address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        port = ntohs(in6.sin6_port);
    }
    ip = text;
}

bool send_all(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        if (!wait_for(fd, POLLOUT, deadline)) return false;
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno != EINTR && errno != EAGAIN) return false;
        if (sent > 0) bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

// The connection as the library reads and writes it: first the head, then
// the start of the body that came with it, then the socket; every call bounded
// by the connection's deadline and the whole body by `max_body_bytes`.
class DeadlineStream final : public httplib::Stream {
  public:
    DeadlineStream(int fd, std::string head, std::string body_start, Clock::time_point deadline,
                   size_t max_body_bytes)
        : fd_(fd), received_(std::move(head)), head_bytes_(received_.size()),
          deadline_(deadline), body_left_(max_body_bytes) {
        received_ += body_start;
    }

    bool is_readable() const override {
        return read_ < received_.size() || wait_for(fd_, POLLIN, deadline_);
    }
    bool is_writable() const override { return wait_for(fd_, POLLOUT, deadline_); }

    ssize_t read(char* ptr, size_t size) override {
        // the head alone first: the library ends it where the reception did
        if (read_ < head_bytes_) return take_received(ptr, std::min(size, head_bytes_ - read_));
        size = std::min(size, body_left_);
        if (size == 0) return -1;
        const ssize_t got = read_ < received_.size()
                                ? take_received(ptr, std::min(size, received_.size() - read_))
                                : receive(ptr, size);
        if (got > 0) body_left_ -= static_cast<size_t>(got);
        return got;
    }
    ssize_t write(const char* ptr, size_t size) override {
        return send_all(fd_, {ptr, size}, deadline_) ? static_cast<ssize_t>(size) : -1;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        peer_or_local(fd_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        peer_or_local(fd_, false, ip, port);
    }
    socket_t socket() const override { return fd_; }

  private:
    ssize_t take_received(char* ptr, size_t size) {
        std::memcpy(ptr, received_.data() + read_, size);
        read_ += size;
        return static_cast<ssize_t>(size);
    }
    ssize_t receive(char* ptr, size_t size) const {
        for (;;) {
            if (!wait_for(fd_, POLLIN, deadline_)) return -1;
            const ssize_t got = ::recv(fd_, ptr, size, 0);
            if (got >= 0 || (errno != EAGAIN && errno != EINTR)) return got;
        }
    }

    int fd_;
    std::string received_;  // the head, then the start of the body
    size_t head_bytes_;
    size_t read_ = 0;
    Clock::time_point deadline_;
    size_t body_left_;
};

// Where the library ends a request head: after the first line that is exactly
// "\r\n" and follows a line end (it reads the request line, then skips every
// line that ends in a bare "\n"). npos while the head is incomplete.
size_t head_end(std::string_view bytes) {
    const size_t blank_line = bytes.find("\n\r\n");
    return blank_line == std::string_view::npos ? blank_line : blank_line + 3;
}

// Lines between the request line and the blank line that ends `head`.
size_t header_lines(std::string_view head) {
    return static_cast<size_t>(std::count(head.begin(), head.end(), '\n')) - 2;
}

// `head` without its "Range" header lines (the library matches header names
// regardless of case): answers here are small, and a request with many ranges
// would make one answer many times its size.
std::string without_ranges(std::string_view head) {
    std::string kept;
    for (size_t line = 0; line < head.size();) {
        const size_t next = std::min(head.find('\n', line), head.size() - 1) + 1;
        const std::string_view text = head.substr(line, next - line);
        const std::string_view name = text.substr(0, text.find(':'));
        const bool range = line != 0 && name.size() == 5 &&
                           std::equal(name.begin(), name.end(), "range", [](char a, char b) {
                               return std::tolower(static_cast<unsigned char>(a)) == b;
                           });
        if (!range) kept += text;
        line = next;
    }
    return kept;
}

constexpr std::string_view kHeadTooLarge =
    "HTTP/1.1 431 Request Header Fields Too Large\r\n"
    "Access-Control-Allow-Origin: *\r\n"
    "Content-Type: text/plain; charset=UTF-8\r\n"
    "Content-Length: 31\r\n"
    "Connection: close\r\n\r\n"
    "Request header fields too large";

// New connections taken from one listener before the reception reads again:
// a connection whose request is on its way is read before newer ones can push
// it out.
constexpr size_t kAcceptsPerTurn = 8;
// Reads of a draining connection before the reception turns to the others.
constexpr size_t kDrainReadsPerTurn = 16;

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(HttpLimits limits,
                                       std::function<void(std::string_view)> on_refused)
    : limits_(limits), on_refused_(std::move(on_refused)) {
    set_payload_max_length(limits_.max_body_bytes);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    if (wake_fd_ >= 0) wake_reception();
    if (reception_.joinable()) reception_.join();
    for (auto& worker : workers_) worker.join();
    for (const Request& request : requests_) ::close(request.fd);
    for (int fd : answered_) ::close(fd);
    for (int fd : listeners_) ::close(fd);
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

quillet::Result<std::uint16_t> LoopbackHttpServer::bind_loopback(std::uint16_t port) {
    // With port 0 the system picks IPv4's port, which may be taken on IPv6.
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto [v4, v4_error] = listen_loopback(AF_INET, port);
        if (v4 < 0) return quillet::fail(system_reason(v4_error));
        const std::uint16_t chosen = bound_port(v4);
        auto [v6, v6_error] = listen_loopback(AF_INET6, chosen);
        if (v6 >= 0 || v6_error == EAFNOSUPPORT || v6_error == EADDRNOTAVAIL) {
            listeners_ = {v4};
            if (v6 >= 0) listeners_.push_back(v6);
            wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
            return chosen;
        }
        ::close(v4);
        if (port != 0 || v6_error != EADDRINUSE) return quillet::fail(system_reason(v6_error));
    }
    return quillet::fail(system_reason(EADDRINUSE));
}

void LoopbackHttpServer::start() {
    for (size_t i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { serve_worker(); });
    reception_ = std::thread([this] { receive_loop(); });
}

void LoopbackHttpServer::wake_reception() {
    const std::uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
}

void LoopbackHttpServer::receive_loop() {
    std::list<Arrival> arrivals;  // in order of acceptance, then those answered
    std::vector<pollfd> watched;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            for (int fd : answered_) arrivals.push_back({fd, Clock::now() + limits_.drain, true, {}});
            with_workers_ -= answered_.size();
            answered_.clear();
        }
        watched.assign({{wake_fd_, POLLIN, 0}});
        // Not admitting: new connections wait in the listeners' queues until
        // the eviction budget renews, or a worker's answer makes room.
        const bool admit = admitting(arrivals, Clock::now());
        for (int fd : listeners_) {
            watched.push_back({fd, static_cast<short>(admit ? POLLIN : 0), 0});
        }
        auto next = admit || evictions_.empty() ? Clock::time_point::max()
                                                : evictions_.front() + limits_.eviction_window;
        for (const Arrival& arrival : arrivals) {
            watched.push_back({arrival.fd, POLLIN, 0});
            next = std::min(next, arrival.until);
        }
        const int timeout = arrivals.empty() ? -1 : millis_until(next);
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) break;
        if (watched[0].revents != 0) {
            std::uint64_t count;
            (void)!::read(wake_fd_, &count, sizeof count);
        }
        const auto now = Clock::now();
        auto polled = watched.begin() + 1 + static_cast<std::ptrdiff_t>(listeners_.size());
        for (auto arrival = arrivals.begin(); arrival != arrivals.end(); ++polled) {
            if (polled->revents != 0 && !read_from(*arrival)) {
                arrival = arrivals.erase(arrival);
            } else if (now >= arrival->until) {
                ::close(arrival->fd);
                arrival = arrivals.erase(arrival);
            } else {
                ++arrival;
            }
        }
        for (size_t i = 0; i < listeners_.size(); ++i) {
            if (watched[1 + i].revents & POLLIN) accept_from(listeners_[i], arrivals);
        }
    }
    for (const Arrival& arrival : arrivals) ::close(arrival.fd);
}

void LoopbackHttpServer::accept_from(int listener, std::list<Arrival>& arrivals) {
    for (size_t accepted = 0; accepted < kAcceptsPerTurn; ++accepted) {
        if (!admitting(arrivals, Clock::now())) return;  // the rest wait in the queue
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;  // drained, or out of descriptors until one closes
        if (!from_this_user(fd)) {
            ::close(fd);  // unread, and no one pushed out for it
            continue;
        }
        make_room(arrivals);
        arrivals.push_back({fd, Clock::now() + limits_.deadline, false, {}});
        // Its request may be here already: read it before a newer one can push it out.
        if (!read_from(arrivals.back())) arrivals.pop_back();
    }
}

bool LoopbackHttpServer::admitting(const std::list<Arrival>& arrivals, Clock::time_point now) {
    while (!evictions_.empty() && now - evictions_.front() >= limits_.eviction_window) {
        evictions_.pop_front();
    }
    {
        std::lock_guard lock(mutex_);
        if (arrivals.size() + with_workers_ < limits_.max_connections) return true;
    }
    // Every one with a worker: room comes when one is answered, by its deadline.
    return !arrivals.empty() && evictions_.size() < limits_.max_connections;
}

bool LoopbackHttpServer::from_this_user(int fd) {
    const auto owner = loopback_peer_owner(fd);
    if (owner && *owner == ::geteuid()) return true;
    // Said once each: a client that reopens every refused connection would
    // otherwise fill the log.
    if (!owner && !told_unknown_owner_) {
        told_unknown_owner_ = true;
        on_refused_("a connection whose owner cannot be learnt (" + owner.error() +
                    "); such connections are refused from now on without a line");
    } else if (owner && !told_other_user_) {
        told_other_user_ = true;
        on_refused_("a connection of another user (uid " + std::to_string(*owner) +
                    "); such connections are refused from now on without a line");
    }
    return false;
}

void LoopbackHttpServer::make_room(std::list<Arrival>& arrivals) {
    {
        std::lock_guard lock(mutex_);
        if (arrivals.size() + with_workers_ < limits_.max_connections) return;
    }
    evictions_.push_back(Clock::now());
    // One already answered first, else the oldest without its head.
    auto leaving = std::find_if(arrivals.begin(), arrivals.end(),
                                [](const Arrival& arrival) { return arrival.draining; });
    if (leaving == arrivals.end()) leaving = arrivals.begin();
    ::close(leaving->fd);
    arrivals.erase(leaving);
}

// Takes what the connection has sent, without blocking. False when the
// connection leaves the reception: closed, or its head gone to a worker.
bool LoopbackHttpServer::read_from(Arrival& arrival) {
    char buffer[4096];
    for (size_t drained = 0;; drained += arrival.draining) {
        // a client that sends without pause must not keep the reception here
        if (drained == kDrainReadsPerTurn) return true;
        if (!arrival.draining) {
            if (const size_t end = head_end(arrival.bytes); end != std::string::npos) {
                if (header_lines(std::string_view(arrival.bytes).substr(0, end)) >
                    limits_.max_header_lines) {
                    return refuse(arrival, "request head over " +
                                               std::to_string(limits_.max_header_lines) + " lines");
                }
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back({arrival.fd, arrival.until, arrival.bytes.substr(0, end),
                                         arrival.bytes.substr(end)});
                    ++with_workers_;
                }
                ready_.notify_one();
                return false;
            }
            if (arrival.bytes.size() >= limits_.max_head_bytes) {
                return refuse(arrival, "request head over " +
                                           std::to_string(limits_.max_head_bytes) + " bytes");
            }
        }
        const size_t room = arrival.draining ? sizeof buffer
                                             : std::min(sizeof buffer, limits_.max_head_bytes -
                                                                           arrival.bytes.size());
        const ssize_t got = ::recv(arrival.fd, buffer, room, 0);
        if (got > 0) {
            if (!arrival.draining) arrival.bytes.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        ::close(arrival.fd);  // the client closed, or the connection failed
        return false;
    }
}

// Answers 431 and drains what the client still sends.
bool LoopbackHttpServer::refuse(Arrival& arrival, const std::string& reason) {
    on_refused_(reason);
    // A fresh connection's send buffer holds the whole answer.
    (void)::send(arrival.fd, kHeadTooLarge.data(), kHeadTooLarge.size(), MSG_NOSIGNAL);
    ::shutdown(arrival.fd, SHUT_WR);
    arrival.draining = true;
    arrival.until = Clock::now() + limits_.drain;
    arrival.bytes = {};
    return read_from(arrival);
}

void LoopbackHttpServer::serve_worker() {
    for (;;) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
        if (stopping_) return;
        Request request = std::move(requests_.front());
        requests_.pop_front();
        lock.unlock();

        DeadlineStream stream(request.fd, without_ranges(request.head), std::move(request.body_start),
                              request.deadline, limits_.max_body_bytes);
        bool closed = false;
        process_request(stream, true, closed, [](httplib::Request&) {});
        ::shutdown(request.fd, SHUT_WR);

        lock.lock();
        answered_.push_back(request.fd);
        lock.unlock();
        wake_reception();
    }
}

}  // namespace varnel
