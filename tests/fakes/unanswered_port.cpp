/*
 * Makes a loopback socket that listens but never accepts, then fills its accept queue so that a
 * later connection's handshake stalls. It binds a kernel-chosen port with backlog 0 and opens
 * non-blocking clients one at a time. The first client that does not become writable within 200 ms
 * shows the queue is full. The clients stay open until the destructor, because closing them would
 * free the queue again.
 */
#include "tests/fakes/unanswered_port.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace varnel::fakes {

UnansweredPort::UnansweredPort() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("unanswered port");
        std::abort();
    }
    port_ = ntohs(address.sin_port);
    // Connect until one connection is left waiting: the queue is then full.
    for (int i = 0; i < 16; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        clients_.push_back(fd);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), length);
        pollfd wait{fd, POLLOUT, 0};
        // A timeout leaves this connection waiting. Sixteen connections that all complete mean the
        // queue never filled, so the constructor aborts.
        if (::poll(&wait, 1, 200) == 0) return;
    }
    std::fputs("unanswered port: the accept queue never filled\n", stderr);
    std::abort();
}

UnansweredPort::~UnansweredPort() {
    for (int fd : clients_) ::close(fd);
    ::close(listener_);
}

std::string UnansweredPort::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

}  // namespace varnel::fakes
