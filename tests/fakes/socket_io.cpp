#include "tests/fakes/socket_io.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace varnel::fakes {
namespace {

// Port and address are in network byte order; port 0 asks the kernel to choose a free port at
// bind.
sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

[[noreturn]] void die(const char* what) {
    std::perror(what);
    std::abort();
}

// Binds, listens with a backlog of 64, then uses getsockname to learn which port the kernel gave
// and stores it in `port`.
int listen_loopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) die("fake socket");
    sockaddr_in address = loopback(0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) die("fake bind");
    if (::listen(fd, 64) != 0) die("fake listen");
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

// listen_fd_ and port_ are set before the acceptor thread starts, so accept_loop never sees -1.
LoopbackListener::LoopbackListener(std::function<void(int fd)> serve) : serve_(std::move(serve)) {
    listen_fd_ = listen_loopback(port_);
    acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters. Under the lock, set stopping_ and shut down each open connection so that
// blocked reads in `serve` return. Then shut down the listener so the blocked accept4 fails and
// the acceptor returns. It is joined before workers_ is walked because it is the only thread that
// appends to workers_.
LoopbackListener::~LoopbackListener() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    for (std::thread& worker : workers_) worker.join();
}

void LoopbackListener::release(int fd) {
    std::lock_guard lock(mutex_);
    std::erase(open_fds_, fd);
}

void LoopbackListener::accept_loop() {
    for (;;) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        // An interrupted accept is retried; any other failure, such as the one the destructor's
        // shutdown causes, ends the loop.
        if (fd < 0 && errno == EINTR) continue;
        if (fd < 0) return;
        std::lock_guard lock(mutex_);
        // A connection accepted after the destructor's shutdown pass would never be shut down, so
        // it is closed here instead of being served.
        if (stopping_) {
            ::close(fd);
            return;
        }
        open_fds_.push_back(fd);
        // The worker is added under the same lock as its fd, so the destructor's shutdown pass and
        // joins cover it.
        workers_.emplace_back([this, fd] {
            // A peer that hangs up must not kill the process when TLS writes to it: with
            // SIGPIPE blocked on this thread the write fails with EPIPE instead.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            serve_(fd);
        });
    }
}

// The port was free when bound and has nothing listening once closed, so a connect to it is
// refused.
std::uint16_t closed_loopback_port() {
    std::uint16_t port = 0;
    ::close(listen_loopback(port));
    return port;
}

int connect_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address = loopback(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE. A short send
        // advances the view, and the rest is sent on the next pass.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Bytes left in `rest` from an earlier call are searched first. For example, if the buffer holds
// "A\r\n\r\nxyz", the find returns 1, `rest` becomes "xyz", and "A\r\n\r\n" is returned.
std::optional<std::string> read_head(int fd, std::string& rest) {
    std::string buffer = std::move(rest);
    // A moved-from string has no guaranteed contents, so `rest` is cleared. It stays empty when
    // the peer closes first.
    rest.clear();
    char chunk[4096];
    for (;;) {
        if (auto end = buffer.find("\r\n\r\n"); end != std::string::npos) {
            rest = buffer.substr(end + 4);
            buffer.resize(end + 4);
            return buffer;
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

// Bytes already in `buffer` count toward `size`, and each recv asks only for the shortfall, so
// nothing past `size` is consumed. With 10 bytes held and a size of 30, want is 20.
bool read_exact(int fd, std::string& buffer, std::size_t size) {
    char chunk[16384];
    while (buffer.size() < size) {
        const size_t want = std::min(sizeof chunk, size - buffer.size());
        const ssize_t n = ::recv(fd, chunk, want, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

}  // namespace varnel::fakes
