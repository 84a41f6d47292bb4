#pragma once
// ConnectProxy: an HTTP proxy on loopback that sends the traffic for a fixed set of host names
// to a FakeServer and refuses everything else.
//
// For "CONNECT host:port" it answers 200, ends TLS itself with the TestCa's server certificate
// and relays the decrypted exchange to the backend; a plain request in absolute form
// ("GET http://host/path") is rewritten to origin form and relayed likewise. Any other host
// is answered 403 and recorded as refused, so a client run through this proxy (HTTPS_PROXY,
// HTTP_PROXY, SSL_CERT_FILE) can reach nothing but the fakes. One connection per thread, all
// joined by the destructor.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/fakes/fake_server.hpp"
#include "tests/fakes/socket_io.hpp"
#include "tests/fakes/test_ca.hpp"

namespace varnel::fakes {

class ConnectProxy {
  public:
    ConnectProxy(std::vector<std::string> hosts, const TestCa& ca, std::uint16_t backend_port);

    // "http://127.0.0.1:<port>", the value for HTTPS_PROXY and HTTP_PROXY.
    std::string url() const;
    // "host:port" of every tunnel or request relayed, and of every one refused, in order.
    std::vector<std::string> relayed() const;
    std::vector<std::string> refused() const;

  private:
    void serve(int fd);
    bool allowed(const std::string& authority) const;

    std::vector<std::string> hosts_;
    const TestCa& ca_;
    std::uint16_t backend_port_;
    mutable std::mutex mutex_;
    std::vector<std::string> relayed_;
    std::vector<std::string> refused_;
    LoopbackListener listener_{[this](int fd) { serve(fd); }};  // last: stops first
};

}  // namespace varnel::fakes
