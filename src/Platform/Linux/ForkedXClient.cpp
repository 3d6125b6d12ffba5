/*
 * Finds which process holds a client connection to a local X server by matching socket inodes from
 * two sources: the kernel's netlink socket dump, which pairs each socket with its peer, and the
 * descriptor links under /proc. localDisplayNumber turns a DISPLAY value into the number that
 * forkedXClient takes. Nothing is kept between calls, and a source that cannot be read yields an
 * empty or partial result, not an error.
 */
#include "Platform/Linux/ForkedXClient.h"

#include "Platform/Linux/Descriptor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <map>
#include <vector>

namespace tekstush {
namespace {

// The map key is the socket's own inode and peer is the inode at the other end, 0 if none was
// reported. An unbound socket has an empty name.
struct UnixSocket {
    std::string name;
    unsigned peer = 0;
};

// Every unix socket of the machine with its bound name and its peer, from the kernel's socket
// diagnostics. Accepted sockets carry the name of the socket they were accepted on.
std::map<unsigned, UnixSocket> unixSockets() {
    std::map<unsigned, UnixSocket> sockets;
    Descriptor link(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!link) return sockets;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    query.request.sdiag_family = AF_UNIX;
    // All state bits are set, so listening sockets are reported along with connected ones.
    query.request.udiag_states = ~0u;
    query.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    if (::send(link.get(), &query, sizeof query, 0) != ssize_t(sizeof query)) return sockets;
    std::vector<char> buffer(1 << 16);
    constexpr std::size_t maximumSockets = 1 << 20;
    // The dump spans several datagrams, each holding several messages. An end mark, an error or a
    // failed read ends it, and what was gathered so far is returned.
    for (;;) {
        const ssize_t got = ::recv(link.get(), buffer.data(), buffer.size(), 0);
        if (got <= 0) return sockets;
        unsigned remaining = unsigned(got);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) return sockets;
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) continue;
            const auto* message = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
            UnixSocket socket;
            int left = int(header->nlmsg_len - NLMSG_LENGTH(sizeof *message));
            for (auto* attribute = reinterpret_cast<const rtattr*>(message + 1); RTA_OK(attribute, left);
                 attribute = RTA_NEXT(attribute, left)) {
                const auto* data = static_cast<const char*>(RTA_DATA(attribute));
                const std::size_t size = RTA_PAYLOAD(attribute);
                // The length comes from the attribute, because an abstract name begins with a zero
                // byte and would look empty as a C string.
                if (attribute->rta_type == UNIX_DIAG_NAME)
                    socket.name.assign(data, size);
                else if (attribute->rta_type == UNIX_DIAG_PEER && size >= sizeof(unsigned))
                    socket.peer = *reinterpret_cast<const unsigned*>(data);
            }
            sockets.emplace(message->udiag_ino, std::move(socket));
            if (sockets.size() >= maximumSockets) return sockets;
        }
    }
}

// The socket inodes a process holds; empty for another user's process.
std::set<unsigned> socketsOf(pid_t pid) {
    std::set<unsigned> inodes;
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto target = std::filesystem::read_symlink(it->path(), error).string();
        // A descriptor may close between listing and reading its link. The loop condition tests
        // this same error, so leaving it set would end the scan early.
        error.clear();
        if (!target.starts_with("socket:[")) continue;
        unsigned inode = 0;
        // Offset 8 skips "socket:[" and parsing stops at the bracket: "socket:[12345]" gives
        // 12345.
        if (std::from_chars(target.data() + 8, target.data() + target.size(), inode).ec == std::errc{})
            inodes.insert(inode);
    }
    return inodes;
}

}  // namespace

// ":1" gives 1 and "unix:0.0" gives 0, while "host:10.0" is refused for its host part.
std::optional<int> localDisplayNumber(const std::string& display) {
    const auto colon = display.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix") return std::nullopt;
    int number = -1;
    const char* end = display.data() + display.size();
    const auto parsed = std::from_chars(display.data() + colon + 1, end, number);
    // Only a screen suffix may follow the number: ":1.0" stops at the dot and gives 1, ":1x" is
    // refused.
    if (parsed.ec != std::errc{} || number < 0 || (parsed.ptr != end && *parsed.ptr != '.')) return std::nullopt;
    return number;
}

std::optional<pid_t> forkedXClient(pid_t opener, const std::set<pid_t>& knownClients, int display) {
    const auto sockets = unixSockets();
    // The X server's own ends: its listening socket (by path or in the abstract namespace) and the
    // connections it accepted, which carry the same name.
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
    std::set<unsigned> server;
    for (const auto& [inode, socket] : sockets)
        if (socket.name == path || socket.name == std::string(1, '\0') + path) server.insert(inode);
    // A client end is a socket whose peer belongs to the server but which is not a server socket
    // itself.
    std::set<unsigned> clients;
    for (const auto& [inode, socket] : sockets)
        if (server.contains(socket.peer) && !server.contains(inode)) clients.insert(inode);
    if (clients.empty()) return std::nullopt;

    std::optional<pid_t> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        pid_t pid = 0;
        // Entries such as "self" are no numbers and are passed over.
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{}) continue;
        // These cheap tests come before the costly reading of descriptors. The lowest matching pid
        // above the opener wins, whatever order /proc lists them in: with opener 500, 510 known,
        // and 520 and 530 both connected, the answer is 520.
        if (pid <= opener || knownClients.contains(pid) || (found && pid >= *found)) continue;
        for (const unsigned inode : socketsOf(pid))
            if (clients.contains(inode)) {
                found = pid;
                // Leaves only the inode loop; the process scan goes on, as a lower pid may still
                // follow.
                break;
            }
    }
    return found;
}

}  // namespace tekstush
