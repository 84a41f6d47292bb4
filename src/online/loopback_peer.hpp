#pragma once
// Which user owns the other end of a TCP connection over loopback: both ends
// live in this machine's kernel, which answers for the peer socket by its
// address pair (sock_diag netlink, an exact look-up, no list of sockets).
//
// A peer socket that no process holds any more (its owner closed it, and the
// kernel keeps only its closing state) has no owner to tell: that is an error
// too, as is a kernel without the look-up. One netlink round trip per call.

#include <sys/types.h>

#include "quillet/src/result.hpp"

namespace varnel {

// The user id of the socket at the other end of the connected TCP socket
// `fd` (IPv4 or IPv6), or why it cannot be learnt.
quillet::Result<uid_t> loopback_peer_owner(int fd);

}  // namespace varnel
