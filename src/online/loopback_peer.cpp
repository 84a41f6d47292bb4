/*
 * Learns which user owns the far end of a loopback TCP connection by asking the kernel's sock_diag
 * interface about one socket. The connection's own and peer addresses are read and put into a
 * single inet_diag request, swapped so that the socket sought has our peer as its source and us as
 * its destination. The request goes out on a netlink socket that NetlinkSocket closes on every
 * return. One reply datagram is read, and its messages are scanned for an error or a matching
 * socket record, whose uid is the answer.
 */
#include "src/online/loopback_peer.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace varnel {

namespace {

std::string system_reason(int error) {
    return std::generic_category().message(error);
}

// The address and port of `address` in the form the kernel's look-up takes.
void copy_endpoint(const sockaddr_storage& address, __be32 (&ip)[4], __be16& port) {
    // For IPv4 only the first four bytes of `ip` are written; the rest stay zero because the
    // caller's query is value-initialised. Ports are copied in network byte order, as the request
    // carries them.
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        std::memcpy(ip, &in.sin_addr, sizeof in.sin_addr);
        port = in.sin_port;
    } else {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        std::memcpy(ip, &in6.sin6_addr, sizeof in6.sin6_addr);
        port = in6.sin6_port;
    }
}

// Closes the netlink socket on every way out.
struct NetlinkSocket {
    // A failed socket() leaves fd negative and errno set, and the caller checks both.
    int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    ~NetlinkSocket() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

quillet::Result<uid_t> loopback_peer_owner(int fd) {
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t local_length = sizeof local;
    socklen_t peer_length = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) {
        return quillet::fail("the connection's addresses: " + system_reason(errno));
    }
    // Both ends must share one family, since a single request names both under `sdiag_family`.
    if ((local.ss_family != AF_INET && local.ss_family != AF_INET6) ||
        peer.ss_family != local.ss_family) {
        return quillet::fail("not a TCP connection over IP");
    }

    // The peer socket is the one whose own end is our peer's address and whose
    // far end is ours.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = static_cast<__u8>(local.ss_family);
    query.request.sdiag_protocol = IPPROTO_TCP;
    // Every TCP state bit is set, so the peer matches whatever state it is in.
    query.request.idiag_states = ~0u;
    copy_endpoint(peer, query.request.id.idiag_src, query.request.id.idiag_sport);
    copy_endpoint(local, query.request.id.idiag_dst, query.request.id.idiag_dport);
    // No cookie is known, so the kernel matches by the address pair alone.
    query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    const NetlinkSocket netlink;
    if (netlink.fd < 0) return quillet::fail("no socket diagnostics: " + system_reason(errno));
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.fd, &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof query)) {
        return quillet::fail("no socket diagnostics: " + system_reason(errno));
    }
    alignas(nlmsghdr) char reply[8192];
    ssize_t got;
    do {
        got = ::recv(netlink.fd, reply, sizeof reply, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return quillet::fail("no socket diagnostics: " + system_reason(errno));

    const auto* message = reinterpret_cast<const nlmsghdr*>(reply);
    int left = static_cast<int>(got);
    // NLMSG_NEXT shrinks `left` by each message's aligned length, and NLMSG_OK stops once what
    // remains cannot hold a whole message.
    for (; NLMSG_OK(message, left); message = NLMSG_NEXT(message, left)) {
        if (message->nlmsg_type == NLMSG_ERROR) {
            const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
            // The kernel reports a negative errno here, hence the negation.
            return quillet::fail("the peer socket: " + system_reason(-error->error));
        }
        if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
            message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            continue;
        }
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
        // Ports are compared in network byte order on both sides; addresses are not compared
        // again.
        if (found->id.idiag_sport != query.request.id.idiag_sport ||
            found->id.idiag_dport != query.request.id.idiag_dport) {
            continue;
        }
        // Without an inode no process holds it, and the uid reported is no one's.
        if (found->idiag_inode == 0) return quillet::fail("the peer has closed its end");
        return static_cast<uid_t>(found->idiag_uid);
    }
    return quillet::fail("the kernel did not report the peer socket");
}

}  // namespace varnel
