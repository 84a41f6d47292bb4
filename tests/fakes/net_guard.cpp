/*
 * Defines its own connect, sendto, sendmsg and getaddrinfo. These record and fail every call aimed
 * off the machine and hand the rest to the next definition found through dlsym. Violations collect
 * in one process-wide record under a mutex. A googletest environment registered at load turns each
 * violation into a failure once all tests are done. clear_net_guard_violations empties the record.
 */
#include "tests/fakes/net_guard.hpp"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <cerrno>
#include <mutex>

namespace varnel::fakes {
namespace {

struct Record {
    std::mutex mutex;
    std::vector<std::string> violations;
};

Record& record() {
    // A function-local static is built on first use, so a call intercepted while other static
    // objects are still being constructed still finds a ready record.
    static Record instance;
    return instance;
}

void note(std::string what) {
    Record& r = record();
    std::lock_guard lock(r.mutex);
    r.violations.push_back(std::move(what));
}

bool is_loopback(const sockaddr* address) {
    if (address == nullptr) return true;  // an already connected socket
    switch (address->sa_family) {
        case AF_INET: {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
            return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
        }
        case AF_INET6: {
            const auto& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
            return IN6_IS_ADDR_LOOPBACK(&v6) ||
                   (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
        }
        default:
            // Local sockets and AF_UNSPEC (which disconnects) never leave the machine.
            return address->sa_family == AF_UNIX || address->sa_family == AF_NETLINK ||
                   address->sa_family == AF_UNSPEC;
    }
}

std::string describe(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    } else if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    }
    return text;
}

bool is_numeric(const char* node) {
    unsigned char buffer[sizeof(in6_addr)];
    // Literal addresses skip the lookup check; where they lead is judged when connect or sendto
    // uses them.
    return inet_pton(AF_INET, node, buffer) == 1 || inet_pton(AF_INET6, node, buffer) == 1;
}

template <class F>
F next(const char* name) {
    // RTLD_NEXT finds the next definition after this object in lookup order, normally the C
    // library's, so the wrappers below can forward to it.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

class NetGuardEnvironment : public ::testing::Environment {
  public:
    void TearDown() override {
        for (const std::string& violation : net_guard_violations()) {
            // Runs once after all tests, so a violation fails the run even when the test that made
            // it passed.
            ADD_FAILURE() << "network access outside loopback: " << violation;
        }
    }
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new NetGuardEnvironment);

}  // namespace

std::vector<std::string> net_guard_violations() {
    Record& r = record();
    std::lock_guard lock(r.mutex);
    return r.violations;
}

void clear_net_guard_violations() {
    Record& r = record();
    std::lock_guard lock(r.mutex);
    r.violations.clear();
}

}  // namespace varnel::fakes

using varnel::fakes::describe;
using varnel::fakes::is_loopback;
using varnel::fakes::note;

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
    if (!is_loopback(address)) {
        note("connect to " + describe(address));
        // Fails as an unreachable network would, so the calling code takes its usual error path.
        errno = ENETUNREACH;
        return -1;
    }
    static const auto real =
        varnel::fakes::next<int (*)(int, const sockaddr*, socklen_t)>("connect");
    return real(fd, address, length);
}

extern "C" ssize_t sendto(int fd, const void* data, size_t size, int flags, const sockaddr* address,
                          socklen_t length) {
    if (!is_loopback(address)) {
        note("datagram to " + describe(address));
        errno = ENETUNREACH;
        return -1;
    }
    static const auto real =
        varnel::fakes::next<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>(
            "sendto");
    return real(fd, data, size, flags, address, length);
}

extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags) {
    const auto* address = static_cast<const sockaddr*>(message->msg_name);
    if (!is_loopback(address)) {
        note("message to " + describe(address));
        errno = ENETUNREACH;
        return -1;
    }
    static const auto real = varnel::fakes::next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    return real(fd, message, flags);
}

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
    // A null node, a numeric address, and localhost with or without its trailing dot all pass. Any
    // other name is refused with EAI_NONAME before the real getaddrinfo is called.
    if (node != nullptr && !varnel::fakes::is_numeric(node) && strcasecmp(node, "localhost") != 0 &&
        strcasecmp(node, "localhost.") != 0) {
        note(std::string("name lookup of ") + node);
        return EAI_NONAME;
    }
    static const auto real =
        varnel::fakes::next<int (*)(const char*, const char*, const addrinfo*, addrinfo**)>(
            "getaddrinfo");
    return real(node, service, hints, result);
}
