#pragma once
// A loopback port whose accept queue is full: a new connection's handshake gets no answer, as
// from a service that cannot be reached, until the port closes. Failures of the test
// environment itself abort, as the other fakes' do.

#include <cstdint>
#include <string>
#include <vector>

namespace varnel::fakes {

class UnansweredPort {
  public:
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    // "http://127.0.0.1:<port>/".
    std::string url() const;

  private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> clients_;
};

}  // namespace varnel::fakes
