#pragma once
// A thin owner of libdbus connections and messages, with typed reads of the replies the accessibility
// code needs. A connection is used by one thread at a time.

#include <dbus/dbus.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tekstush::dbus {

struct MessageRelease {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageRelease>;

// A private connection, closed when dropped.
class Connection {
public:
    // The session bus; none when there is none.
    static std::unique_ptr<Connection> session();
    // A bus at an address, registered with it.
    static std::unique_ptr<Connection> open(const std::string& address);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    DBusConnection* raw() const { return connection_; }
    bool isConnected() const;
    // Sends a method call and waits for its reply at most `timeout` seconds; none on an error reply,
    // a time-out or a broken connection. `late`, when given, says whether the reply did not come in time.
    Message call(const Message& message, double timeout, bool* late = nullptr) const;

private:
    explicit Connection(DBusConnection* c) : connection_(c) {}
    DBusConnection* connection_;
};

Message methodCall(const std::string& service, const std::string& path, const char* interface, const char* method);

// Readers of a whole reply of the given signature; none when it has another.
std::optional<std::string> readString(const Message& reply);                             // s
std::optional<std::int32_t> readInt32(const Message& reply);                             // i
std::optional<std::uint32_t> readUInt32(const Message& reply);                           // u
std::optional<std::pair<std::int32_t, std::int32_t>> readIntPair(const Message& reply);  // (ii)
struct Extents {
    std::int32_t x, y, width, height;
};
std::optional<Extents> readExtents(const Message& reply);                         // (iiii) or iiii
using ObjectRef = std::pair<std::string, std::string>;                            // (so): service, path
std::optional<std::vector<ObjectRef>> readObjectRefs(const Message& reply);       // a(so)
std::optional<std::vector<std::uint32_t>> readUInt32Array(const Message& reply);  // au
// The variant of a property Get: v holding s, b, i or (so).
std::optional<std::string> readVariantString(const Message& reply);
std::optional<bool> readVariantBool(const Message& reply);
std::optional<std::int32_t> readVariantInt32(const Message& reply);
// The first string argument of any message (the detail of an accessibility event).
std::optional<std::string> firstString(DBusMessage* message);
// The first integer argument after it.
std::optional<std::int32_t> secondInt32(DBusMessage* message);

}  // namespace tekstush::dbus
