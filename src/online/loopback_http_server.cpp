#include "src/online/loopback_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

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

// The connection as the library reads and writes it: first the head already
// read, then the socket, every call bounded by the connection's deadline and
// the whole read by `max_bytes`.
class DeadlineStream final : public httplib::Stream {
  public:
    DeadlineStream(int fd, std::string head, Clock::time_point deadline, size_t max_body_bytes)
        : fd_(fd), head_(std::move(head)), deadline_(deadline), body_left_(max_body_bytes) {}

    bool is_readable() const override {
        return head_read_ < head_.size() || wait_for(fd_, POLLIN, deadline_);
    }
    bool is_writable() const override { return wait_for(fd_, POLLOUT, deadline_); }

    ssize_t read(char* ptr, size_t size) override {
        if (head_read_ < head_.size()) {
            const size_t n = std::min(size, head_.size() - head_read_);
            std::memcpy(ptr, head_.data() + head_read_, n);
            head_read_ += n;
            return static_cast<ssize_t>(n);
        }
        if (body_left_ == 0 || !wait_for(fd_, POLLIN, deadline_)) return -1;
        const ssize_t got = ::recv(fd_, ptr, std::min(size, body_left_), 0);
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
    int fd_;
    std::string head_;
    size_t head_read_ = 0;
    Clock::time_point deadline_;
    size_t body_left_;
};

enum class HeadRead { kComplete, kTooLarge, kGone };

// Reads up to and including the blank line that ends the request head (the
// body, if any, may follow in `head`), stopping at `max_bytes`.
HeadRead read_head(int fd, std::string& head, size_t max_bytes, Clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        if (head.find("\r\n\r\n") != std::string::npos || head.find("\n\n") != std::string::npos) {
            return HeadRead::kComplete;
        }
        if (head.size() >= max_bytes) return HeadRead::kTooLarge;
        if (!wait_for(fd, POLLIN, deadline)) return HeadRead::kGone;
        const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, max_bytes - head.size()), 0);
        if (got == 0 || (got < 0 && errno != EINTR)) return HeadRead::kGone;
        if (got > 0) head.append(buffer, static_cast<size_t>(got));
    }
}

size_t header_lines(std::string_view head) {
    const size_t end = std::min(head.find("\r\n\r\n"), head.find("\n\n"));
    size_t lines = 0;
    for (size_t at = head.find('\n'); at < end; at = head.find('\n', at + 1)) ++lines;
    return lines;  // the request line's end and one per header
}

constexpr std::string_view kHeadTooLarge =
    "HTTP/1.1 431 Request Header Fields Too Large\r\n"
    "Access-Control-Allow-Origin: *\r\n"
    "Content-Type: text/plain; charset=UTF-8\r\n"
    "Content-Length: 31\r\n"
    "Connection: close\r\n\r\n"
    "Request header fields too large";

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
    if (wake_fd_ >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(wake_fd_, &one, sizeof one);
    }
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& worker : workers_) worker.join();
    for (const Connection& waiting : waiting_) ::close(waiting.fd);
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
    acceptor_ = std::thread([this] { accept_loop(); });
}

void LoopbackHttpServer::accept_loop() {
    std::vector<pollfd> watched{{wake_fd_, POLLIN, 0}};
    for (int fd : listeners_) watched.push_back({fd, POLLIN, 0});
    for (;;) {
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return;
        if (watched[0].revents != 0) return;
        for (size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents & POLLIN) accept_from(watched[i].fd);
        }
    }
}

void LoopbackHttpServer::accept_from(int listener) {
    for (;;) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;  // drained, or out of descriptors until one closes
        std::unique_lock lock(mutex_);
        if (waiting_.size() + in_service_ >= limits_.max_connections) {
            lock.unlock();
            ::close(connection);
            continue;
        }
        waiting_.push_back({connection, Clock::now() + limits_.deadline});
        lock.unlock();
        ready_.notify_one();
    }
}

void LoopbackHttpServer::serve_worker() {
    for (;;) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        const Connection connection = waiting_.front();
        waiting_.pop_front();
        ++in_service_;
        lock.unlock();
        serve_connection(connection);
        ::close(connection.fd);
        lock.lock();
        --in_service_;
    }
}

void LoopbackHttpServer::serve_connection(Connection accepted) {
    const int connection = accepted.fd;
    const auto deadline = accepted.deadline;
    std::string head;
    switch (read_head(connection, head, limits_.max_head_bytes, deadline)) {
        case HeadRead::kGone:
            return;
        case HeadRead::kTooLarge:
            on_refused_("request head over " + std::to_string(limits_.max_head_bytes) + " bytes");
            (void)send_all(connection, kHeadTooLarge, deadline);
            return;
        case HeadRead::kComplete:
            break;
    }
    if (header_lines(head) > limits_.max_header_lines) {
        on_refused_("request head over " + std::to_string(limits_.max_header_lines) + " lines");
        (void)send_all(connection, kHeadTooLarge, deadline);
        return;
    }
    DeadlineStream stream(connection, std::move(head), deadline, limits_.max_body_bytes);
    bool closed = false;
    process_request(stream, true, closed, [](httplib::Request&) {});
}

}  // namespace varnel
