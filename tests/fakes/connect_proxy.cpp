/*
 * A test HTTP proxy that takes CONNECT tunnels and absolute-form plain HTTP requests for a list of
 * allowed hosts, and sends every accepted one to the same loopback backend port whatever host was
 * named. serve handles one accepted socket: it parses the request head, records the authority as
 * relayed or refused under the mutex, then answers 403 or opens the backend. Tunnels have TLS
 * terminated with a context from the test CA, so the backend receives decrypted traffic; relay
 * then copies bytes both ways until one side closes.
 */
#include "tests/fakes/connect_proxy.hpp"

#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace varnel::fakes {
namespace {

// Moves bytes both ways until either side closes. `client_tls` is null for a plain relay.
void relay(int client, SSL* client_tls, int backend) {
    char buffer[16384];
    for (;;) {
        // OpenSSL may already hold decrypted bytes it read off the socket; poll would not wake for
        // them, so they are read without polling. The backend side is then skipped that round,
        // since its revents stay 0.
        const bool buffered = client_tls != nullptr && SSL_pending(client_tls) > 0;
        pollfd fds[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
        if (!buffered && ::poll(fds, 2, -1) < 0) return;
        if (buffered || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const int n = client_tls != nullptr
                              ? SSL_read(client_tls, buffer, sizeof buffer)
                              : static_cast<int>(::recv(client, buffer, sizeof buffer, 0));
            // n <= 0 covers both an orderly close and an error, as does a hangup reported by poll,
            // and ends the relay.
            if (n <= 0 || !write_all(backend, std::string_view(buffer, static_cast<size_t>(n)))) {
                return;
            }
        }
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::recv(backend, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            const bool sent = client_tls != nullptr
                                  ? SSL_write(client_tls, buffer, static_cast<int>(n)) == n
                                  : write_all(client, std::string_view(buffer, n));
            if (!sent) return;
        }
    }
}

}  // namespace

ConnectProxy::ConnectProxy(std::vector<std::string> hosts, const TestCa& ca,
                           std::uint16_t backend_port)
    : hosts_(std::move(hosts)), ca_(ca), backend_port_(backend_port) {}

std::string ConnectProxy::url() const {
    return "http://127.0.0.1:" + std::to_string(listener_.port());
}

std::vector<std::string> ConnectProxy::relayed() const {
    std::lock_guard lock(mutex_);
    return relayed_;
}

std::vector<std::string> ConnectProxy::refused() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

bool ConnectProxy::allowed(const std::string& authority) const {
    // The port after the last colon is dropped: "api.test:443" gives "api.test"; with no colon the
    // whole text is the host.
    const std::string host = authority.substr(0, authority.rfind(':'));
    return std::find(hosts_.begin(), hosts_.end(), host) != hosts_.end();
}

void ConnectProxy::serve(int fd) {
    std::string rest;
    const auto head = read_head(fd, rest);
    const auto line_end = head ? head->find("\r\n") : std::string::npos;
    const std::string line = head ? head->substr(0, line_end) : "";
    const auto space = line.find(' ');
    const auto space2 = line.find(' ', space + 1);
    const std::string method = line.substr(0, space);
    // The target lies between the first and second spaces; a head that could not be read leaves
    // method and target empty.
    std::string target =
        space == std::string::npos ? "" : line.substr(space + 1, space2 - space - 1);

    const bool tunnel = method == "CONNECT";
    std::string authority = target;
    std::string origin_target;
    if (!tunnel && target.starts_with("http://")) {
        const auto slash = target.find('/', 7);
        authority = target.substr(7, slash == std::string::npos ? slash : slash - 7);
        origin_target = slash == std::string::npos ? "/" : target.substr(slash);
        if (authority.find(':') == std::string::npos) authority += ":80";
    }

    const bool ok = head && (tunnel || !origin_target.empty()) && allowed(authority);
    {
        std::lock_guard lock(mutex_);
        (ok ? relayed_ : refused_).push_back(authority);
    }
    // A failed backend connect also gets 403, although the authority was already recorded as
    // relayed.
    const int backend = ok ? connect_loopback(backend_port_) : -1;
    if (backend < 0) {
        // When no head could be read, the socket is closed with no reply.
        if (head)
            write_all(fd,
                      "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (tunnel) {
        write_all(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
        std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(ca_.server_context()), SSL_free);
        SSL_set_fd(tls.get(), fd);
        if (SSL_accept(tls.get()) == 1) {
            relay(fd, tls.get(), backend);
            SSL_shutdown(tls.get());
        }
    } else {
        // The request line is rewritten to origin form; substr(space2) keeps " HTTP/1.1", head
        // from line_end keeps the headers with their leading CRLF, and `rest` carries body bytes
        // read past the head.
        std::string forwarded =
            method + " " + origin_target + line.substr(space2) + head->substr(line_end) + rest;
        if (write_all(backend, forwarded)) relay(fd, nullptr, backend);
    }
    if (backend >= 0) ::close(backend);
    listener_.release(fd);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

}  // namespace varnel::fakes
