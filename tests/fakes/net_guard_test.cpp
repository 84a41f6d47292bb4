// The guard that keeps every test on loopback: it must refuse, before anything is sent, both
// a connection past loopback and the name lookup that would precede one, and let loopback be.

#include "tests/fakes/net_guard.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tests/fakes/fake_server.hpp"
#include "tests/fakes/socket_io.hpp"

namespace varnel::fakes {
namespace {

class NetGuardTest : public ::testing::Test {
  protected:
    // What these tests provoke on purpose must not fail the run.
    void TearDown() override { clear_net_guard_violations(); }
};

int connect_to(const char* ip, int family) {
    const int fd = ::socket(family, SOCK_STREAM, 0);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(80);
        inet_pton(AF_INET, ip, &v4->sin_addr);
        length = sizeof *v4;
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(80);
        inet_pton(AF_INET6, ip, &v6->sin6_addr);
        length = sizeof *v6;
    }
    const int result = ::connect(fd, reinterpret_cast<sockaddr*>(&storage), length);
    const int error = errno;
    ::close(fd);
    errno = error;
    return result;
}

TEST_F(NetGuardTest, RefusesAndRecordsConnectionsPastLoopback) {
    struct Case {
        const char* ip;
        int family;
    } cases[] = {{"192.0.2.1", AF_INET}, {"2001:db8::1", AF_INET6}, {"::ffff:192.0.2.1", AF_INET6}};
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(connect_to(c.ip, c.family), -1) << c.ip;
        EXPECT_EQ(errno, ENETUNREACH) << c.ip;
    }
    const auto violations = net_guard_violations();
    ASSERT_EQ(violations.size(), 3u);
    EXPECT_EQ(violations[0], "connect to 192.0.2.1");
}

TEST_F(NetGuardTest, RefusesNameLookupsButLocalhost) {
    addrinfo* result = nullptr;
    EXPECT_EQ(::getaddrinfo("telemetry.varnel.example", "443", nullptr, &result), EAI_NONAME);
    EXPECT_EQ(net_guard_violations(),
              std::vector<std::string>{"name lookup of telemetry.varnel.example"});
    clear_net_guard_violations();

    for (const char* allowed : {"localhost", "127.0.0.1", "::1"}) {
        result = nullptr;
        EXPECT_EQ(::getaddrinfo(allowed, "80", nullptr, &result), 0) << allowed;
        if (result != nullptr) ::freeaddrinfo(result);
    }
    EXPECT_TRUE(net_guard_violations().empty());
}

TEST_F(NetGuardTest, LetsLoopbackThrough) {
    FakeServer server;
    const int fd = connect_loopback(server.port());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(write_all(fd, "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(server.wait_for_requests(1, std::chrono::seconds(5)).size(), 1u);
    ::close(fd);
    EXPECT_TRUE(net_guard_violations().empty());
}

}  // namespace
}  // namespace varnel::fakes
