#pragma once
// The network guard linked into every test executable: no test may reach past loopback.
//
// It replaces connect, sendto, sendmsg and getaddrinfo for the whole process. A connection or
// datagram to an address outside 127.0.0.0/8 and ::1, or a name lookup of anything but
// "localhost" or a numeric address, is refused (ENETUNREACH, EAI_NONAME) before a byte
// leaves, and recorded; at the end of the run every recorded attempt fails the test. Tests of
// the guard itself read and clear the record.

#include <string>
#include <vector>

namespace varnel::fakes {

std::vector<std::string> net_guard_violations();
void clear_net_guard_violations();

}  // namespace varnel::fakes
