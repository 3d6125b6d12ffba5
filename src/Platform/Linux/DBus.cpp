/*
 * Opens private libdbus connections, sends calls that block until a reply or a time-out, and turns
 * replies into typed C++ values. A reply passes through enter, which accepts a method return only
 * with the expected signature; the iterator helpers then check each argument's type before copying
 * it out. Failures, from a missing bus to a reply of another shape, come back as an empty pointer
 * or optional and not as an exception, so callers can pass the result of methodCall through call
 * to a reader and test once at the end.
 */
#include "Platform/Linux/DBus.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace tekstush::dbus {

namespace {

// Both ways of opening a connection come through here first, since libdbus needs its locks set up
// before connections are used from several threads.
void initThreads() {
    static std::once_flag once;
    std::call_once(once, [] { dbus_threads_init_default(); });
}

int milliseconds(double seconds) {
    // The negated test catches NaN as well as zero and negatives. A negative number must not get
    // through: libdbus takes -1 as its own default time-out, which is far longer than 1 ms.
    // Otherwise 0.5 becomes 500, and 1000 is capped to 600000.
    if (!(seconds > 0)) return 1;
    return static_cast<int>(std::lround(std::min(seconds, 600.0) * 1000));
}

bool enter(const Message& reply, const char* signature, DBusMessageIter& it) {
    if (!reply || dbus_message_get_type(reply.get()) != DBUS_MESSAGE_TYPE_METHOD_RETURN) return false;
    // The whole signature is compared, so "s" refuses a reply of "ss". This is what lets the
    // readers step through the arguments without guessing at the layout.
    if (std::string(dbus_message_get_signature(reply.get())) != signature) return false;
    return dbus_message_iter_init(reply.get(), &it);
}

std::optional<std::string> iterString(DBusMessageIter& it) {
    const int type = dbus_message_iter_get_arg_type(&it);
    if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) return std::nullopt;
    const char* s = nullptr;
    // libdbus hands out a pointer into the message itself, so the text is copied before the
    // message can be released.
    dbus_message_iter_get_basic(&it, &s);
    return std::string(s ? s : "");
}

// T must be the C type libdbus uses for the given D-Bus type, as get_basic writes that many bytes
// into value whatever T is.
template <class T>
std::optional<T> iterBasic(DBusMessageIter& it, int type) {
    if (dbus_message_iter_get_arg_type(&it) != type) return std::nullopt;
    T value{};
    dbus_message_iter_get_basic(&it, &value);
    return value;
}

// Reads one (so) struct through an iterator of its own. The caller's iterator stays on the struct,
// so the caller has to advance it.
std::optional<ObjectRef> iterObjectRef(DBusMessageIter& it) {
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRUCT) return std::nullopt;
    DBusMessageIter s;
    dbus_message_iter_recurse(&it, &s);
    auto service = iterString(s);
    if (!service || !dbus_message_iter_next(&s)) return std::nullopt;
    auto path = iterString(s);
    if (!path) return std::nullopt;
    return ObjectRef{*service, *path};
}

bool enterVariant(const Message& reply, DBusMessageIter& inner) {
    DBusMessageIter it;
    if (!enter(reply, "v", it)) return false;
    // The signature "v" says nothing of what the variant holds; the reader that gets the inner
    // iterator checks that type.
    dbus_message_iter_recurse(&it, &inner);
    return true;
}

}  // namespace

std::unique_ptr<Connection> Connection::session() {
    // Without a known session bus libdbus would launch one of its own through the X server.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An address in the environment is enough; failing that, a socket such as /run/user/1000/bus
    // must exist.
    if (!(address && *address) && !(runtime && *runtime && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0))
        return nullptr;
    initThreads();
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    dbus_error_free(&error);
    if (!c) return nullptr;
    // Connections got through dbus_bus_get_private end the process by default when the bus goes
    // away; this turns that off.
    dbus_connection_set_exit_on_disconnect(c, false);
    return std::unique_ptr<Connection>(new Connection(c));
}

std::unique_ptr<Connection> Connection::open(const std::string& address) {
    initThreads();
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &error);
    if (!c) {
        dbus_error_free(&error);
        return nullptr;
    }
    dbus_connection_set_exit_on_disconnect(c, false);
    // A connection opened by address is not yet known to the bus. Registering gives it its unique
    // name and must come before other messages; dbus_bus_get_private does this by itself in
    // session.
    if (!dbus_bus_register(c, &error)) {
        dbus_error_free(&error);
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return nullptr;
    }
    return std::unique_ptr<Connection>(new Connection(c));
}

Connection::~Connection() {
    // A private connection has to be closed before its last reference is dropped; libdbus does not
    // do it on unref.
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

bool Connection::isConnected() const {
    return dbus_connection_get_is_connected(connection_);
}

Message Connection::call(const Message& message, double timeout, bool* late) const {
    if (late) *late = false;
    if (!message) return nullptr;
    DBusError error;
    dbus_error_init(&error);
    // Blocks the calling thread. An error reply is turned into a null reply with the error set, so
    // only the error's name can tell a time-out from a refusal.
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(connection_, message.get(), milliseconds(timeout), &error);
    if (late && !reply)
        *late = dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) || dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT);
    dbus_error_free(&error);
    return Message(reply);
}

Message methodCall(const std::string& service, const std::string& path, const char* interface, const char* method) {
    // libdbus treats a malformed name or path as a programming error and may abort, so these two
    // are checked first. The interface and method are not checked and must be valid as passed.
    if (!dbus_validate_bus_name(service.c_str(), nullptr) || !dbus_validate_path(path.c_str(), nullptr)) return nullptr;
    return Message(dbus_message_new_method_call(service.c_str(), path.c_str(), interface, method));
}

std::optional<std::string> readString(const Message& reply) {
    DBusMessageIter it;
    return enter(reply, "s", it) ? iterString(it) : std::nullopt;
}

std::optional<std::int32_t> readInt32(const Message& reply) {
    DBusMessageIter it;
    return enter(reply, "i", it) ? iterBasic<std::int32_t>(it, DBUS_TYPE_INT32) : std::nullopt;
}

std::optional<std::uint32_t> readUInt32(const Message& reply) {
    DBusMessageIter it;
    return enter(reply, "u", it) ? iterBasic<std::uint32_t>(it, DBUS_TYPE_UINT32) : std::nullopt;
}

std::optional<std::pair<std::int32_t, std::int32_t>> readIntPair(const Message& reply) {
    DBusMessageIter it;
    // Expects two integers side by side, not a struct holding two.
    if (!enter(reply, "ii", it)) return std::nullopt;
    auto a = iterBasic<std::int32_t>(it, DBUS_TYPE_INT32);
    if (!a || !dbus_message_iter_next(&it)) return std::nullopt;
    auto b = iterBasic<std::int32_t>(it, DBUS_TYPE_INT32);
    if (!b) return std::nullopt;
    return std::pair{*a, *b};
}

std::optional<Extents> readExtents(const Message& reply) {
    // Toolkits answer a struct or four plain integers.
    DBusMessageIter it, s;
    // Either way s ends up on the first of the four integers: inside the struct, or at the top
    // level of the message. The loop below then serves both forms.
    if (enter(reply, "(iiii)", it))
        dbus_message_iter_recurse(&it, &s);
    else if (!enter(reply, "iiii", s))
        return std::nullopt;
    std::int32_t v[4];
    for (int i = 0; i < 4; ++i) {
        auto n = iterBasic<std::int32_t>(s, DBUS_TYPE_INT32);
        if (!n) return std::nullopt;
        v[i] = *n;
        dbus_message_iter_next(&s);
    }
    return Extents{v[0], v[1], v[2], v[3]};
}

std::optional<std::vector<ObjectRef>> readObjectRefs(const Message& reply) {
    DBusMessageIter it;
    if (!enter(reply, "a(so)", it)) return std::nullopt;
    DBusMessageIter a;
    dbus_message_iter_recurse(&it, &a);
    std::vector<ObjectRef> refs;
    // Past the last element the type reads as invalid, which ends the loop. An empty array
    // therefore gives an empty list, while a reply of another signature gives none.
    while (dbus_message_iter_get_arg_type(&a) == DBUS_TYPE_STRUCT) {
        if (auto ref = iterObjectRef(a)) refs.push_back(std::move(*ref));
        dbus_message_iter_next(&a);
    }
    return refs;
}

std::optional<std::vector<std::uint32_t>> readUInt32Array(const Message& reply) {
    DBusMessageIter it;
    if (!enter(reply, "au", it)) return std::nullopt;
    DBusMessageIter a;
    dbus_message_iter_recurse(&it, &a);
    std::vector<std::uint32_t> values;
    // iterBasic yields nothing at the end of the array, so the same check reads the value and
    // stops the loop.
    while (auto v = iterBasic<std::uint32_t>(a, DBUS_TYPE_UINT32)) {
        values.push_back(*v);
        dbus_message_iter_next(&a);
    }
    return values;
}

std::optional<std::string> readVariantString(const Message& reply) {
    DBusMessageIter v;
    return enterVariant(reply, v) ? iterString(v) : std::nullopt;
}

std::optional<bool> readVariantBool(const Message& reply) {
    DBusMessageIter v;
    if (!enterVariant(reply, v)) return std::nullopt;
    // dbus_bool_t is four bytes wide; reading straight into a bool would write past it.
    auto b = iterBasic<dbus_bool_t>(v, DBUS_TYPE_BOOLEAN);
    return b ? std::optional<bool>(*b != 0) : std::nullopt;
}

std::optional<std::int32_t> readVariantInt32(const Message& reply) {
    DBusMessageIter v;
    return enterVariant(reply, v) ? iterBasic<std::int32_t>(v, DBUS_TYPE_INT32) : std::nullopt;
}

std::optional<std::string> firstString(DBusMessage* message) {
    DBusMessageIter it;
    if (!dbus_message_iter_init(message, &it)) return std::nullopt;
    return iterString(it);
}

std::optional<std::int32_t> secondInt32(DBusMessage* message) {
    DBusMessageIter it;
    // Looks at the second argument alone, whatever type the first has. With fewer than two
    // arguments, or a second one that is not an int32, there is no value.
    if (!dbus_message_iter_init(message, &it) || !dbus_message_iter_next(&it)) return std::nullopt;
    return iterBasic<std::int32_t>(it, DBUS_TYPE_INT32);
}

}  // namespace tekstush::dbus
