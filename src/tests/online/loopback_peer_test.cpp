// The owner of a loopback connection's other end, over both families, held by
// this user or by another, checked against a second source: the kernel's table
// of TCP sockets in /proc/net, read by the address pair.

#include "src/online/loopback_peer.hpp"

#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace varnel {
namespace {

constexpr uid_t kNobody = 65534;

// An address as /proc/net/tcp and tcp6 write it: the address's 32-bit words
// in hexadecimal as the machine holds them, a colon, the port.
std::string as_proc_net(const sockaddr_storage& address) {
    char text[64];
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        std::snprintf(text, sizeof text, "%08X:%04X", in.sin_addr.s_addr, ntohs(in.sin_port));
    } else {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        const auto* words = in6.sin6_addr.s6_addr32;
        std::snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", words[0], words[1], words[2],
                      words[3], ntohs(in6.sin6_port));
    }
    return text;
}

// The uid that /proc/net gives the socket whose own end is `self` and whose
// other end is `other`.
std::optional<uid_t> proc_net_owner(int family, const sockaddr_storage& self,
                                    const sockaddr_storage& other) {
    std::ifstream table(family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        uid_t uid;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid;
        if (local == as_proc_net(self) && remote == as_proc_net(other)) return uid;
    }
    return std::nullopt;
}

bool has_ipv6_loopback() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_addr = in6addr_loopback;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&in6), sizeof in6) == 0;
    if (fd >= 0) ::close(fd);
    return bound;
}

// A listener on the loopback address of `family`, with its address.
struct Listener {
    int fd;
    sockaddr_storage address{};
    socklen_t length = sizeof address;

    explicit Listener(int family) : fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (family == AF_INET) {
            auto& in = reinterpret_cast<sockaddr_in&>(address);
            in.sin_family = AF_INET;
            in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        } else {
            auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
            in6.sin6_family = AF_INET6;
            in6.sin6_addr = in6addr_loopback;
        }
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(fd, 4);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    }
    ~Listener() { ::close(fd); }
};

// A client of `user` (or of this user) that connects to `listener` and holds
// its connection until destruction.
class Client {
  public:
    Client(const Listener& listener, std::optional<uid_t> user) {
        int holding[2];
        if (::pipe(holding) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only system calls: the child of a process with threads.
            ::close(holding[1]);
            if (user && (::setgroups(0, nullptr) != 0 || ::setresgid(*user, *user, *user) != 0 ||
                         ::setresuid(*user, *user, *user) != 0)) {
                ::_exit(2);
            }
            const int fd = ::socket(listener.address.ss_family, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&listener.address),
                          listener.length) != 0) {
                ::_exit(3);
            }
            char byte;
            (void)!::read(holding[0], &byte, 1);  // until the parent lets go
            ::_exit(0);
        }
        ::close(holding[0]);
        release_ = holding[1];
    }
    ~Client() {
        ::close(release_);
        ::waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
};

TEST(LoopbackPeerTest, TheOwnerOfTheOtherEnd) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    std::vector<int> families{AF_INET};
    if (has_ipv6_loopback()) families.push_back(AF_INET6);
    for (const int family : families) {
        for (const std::optional<uid_t> user : {std::optional<uid_t>(), std::optional<uid_t>(kNobody)}) {
            SCOPED_TRACE(std::string(family == AF_INET ? "127.0.0.1, " : "[::1], ") +
                         (user ? "another user" : "this user"));
            const Listener listener(family);
            const Client client(listener, user);
            const int accepted = ::accept(listener.fd, nullptr, nullptr);
            ASSERT_GE(accepted, 0);
            sockaddr_storage self{};
            sockaddr_storage peer{};
            socklen_t length = sizeof self;
            ::getsockname(accepted, reinterpret_cast<sockaddr*>(&self), &length);
            length = sizeof peer;
            ::getpeername(accepted, reinterpret_cast<sockaddr*>(&peer), &length);

            const auto owner = loopback_peer_owner(accepted);
            ASSERT_TRUE(owner) << owner.error();
            EXPECT_EQ(*owner, user.value_or(::geteuid()));
            EXPECT_EQ(proc_net_owner(family, peer, self), *owner);
            ::close(accepted);
        }
    }
}

// Once the client has closed its socket, no process holds the other end.
TEST(LoopbackPeerTest, AClosedEndHasNoOwner) {
    const Listener listener(AF_INET);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&listener.address),
                        listener.length),
              0);
    const int accepted = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_TRUE(loopback_peer_owner(accepted));
    ::close(client);
    const auto owner = loopback_peer_owner(accepted);
    ASSERT_FALSE(owner);
    EXPECT_EQ(owner.error(), "the peer has closed its end");
    ::close(accepted);
}

}  // namespace
}  // namespace varnel
