#pragma once
// The user's preferences as typed values under text keys, like user defaults: Booleans, integers,
// doubles, strings, data, arrays and dictionaries. Only keys that were set are stored; nothing
// registers defaults.

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tekstush {

// Bytes kept as they are: structured preferences hold JSON in data values.
struct DefaultsData {
    std::string bytes;
    bool operator==(const DefaultsData&) const = default;
};

struct DefaultsValue {
    using Array = std::vector<DefaultsValue>;
    using Dictionary = std::map<std::string, DefaultsValue>;
    std::variant<bool, std::int64_t, double, std::string, DefaultsData, Array, Dictionary> value;

    DefaultsValue() : value(false) {}
    DefaultsValue(bool v) : value(v) {}
    DefaultsValue(int v) : value(std::int64_t{v}) {}
    DefaultsValue(std::int64_t v) : value(v) {}
    DefaultsValue(double v) : value(v) {}
    DefaultsValue(std::string v) : value(std::move(v)) {}
    DefaultsValue(const char* v) : value(std::string(v)) {}
    DefaultsValue(DefaultsData v) : value(std::move(v)) {}
    DefaultsValue(Array v) : value(std::move(v)) {}
    DefaultsValue(Dictionary v) : value(std::move(v)) {}

    static DefaultsValue data(std::string bytes) { return DefaultsValue(DefaultsData{std::move(bytes)}); }
    static DefaultsValue strings(const std::vector<std::string>& texts) {
        return DefaultsValue(Array(texts.begin(), texts.end()));
    }

    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }

    bool operator==(const DefaultsValue&) const = default;
};

class Defaults {
public:
    virtual ~Defaults() = default;

    // The stored value, of whatever type it was stored with.
    virtual std::optional<DefaultsValue> object(const std::string& key) const = 0;
    virtual void set(const std::string& key, DefaultsValue value) = 0;
    // The keys that hold a value, in ascending order.
    virtual std::vector<std::string> keys() const = 0;
    // Hands pending writes to storage now (at quit); a store in memory has nothing to do.
    virtual void flush() {}

    // Typed reads. Booleans and numbers convert a value of another type as user defaults do (a number
    // or a numeric string; false or 0 otherwise); strings, string arrays and data give nothing for a
    // value of another type.
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;
    std::optional<std::string> dataForKey(const std::string& key) const;
};

// ---- conversions ----

namespace defaults_detail {

// The numeric prefix of a string, as a string's number value reads it: leading white space, an
// optional sign, digits with an optional fraction and exponent; 0 when there is none.
inline double leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    text.remove_prefix(i);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (result.ec != std::errc() || std::isnan(value)) return 0;
    return negative ? -value : value;
}

inline std::int64_t saturatingInteger(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

}  // namespace defaults_detail

inline bool Defaults::boolForKey(const std::string& key) const {
    auto stored = object(key);
    if (!stored) return false;
    if (auto b = stored->as<bool>()) return *b;
    if (auto i = stored->as<std::int64_t>()) return *i != 0;
    if (auto d = stored->as<double>()) return *d != 0;
    if (auto s = stored->as<std::string>()) {
        // "YES", "true", "t", "y" or a number other than zero.
        std::string_view text = *s;
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
        while (!text.empty() && text.front() == '0') text.remove_prefix(1);
        if (text.empty()) return false;
        char c = text.front();
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

inline std::int64_t Defaults::integerForKey(const std::string& key) const {
    auto stored = object(key);
    if (!stored) return 0;
    if (auto b = stored->as<bool>()) return *b ? 1 : 0;
    if (auto i = stored->as<std::int64_t>()) return *i;
    if (auto d = stored->as<double>()) return defaults_detail::saturatingInteger(*d);
    if (auto s = stored->as<std::string>())
        return defaults_detail::saturatingInteger(defaults_detail::leadingNumber(*s));
    return 0;
}

inline double Defaults::doubleForKey(const std::string& key) const {
    auto stored = object(key);
    if (!stored) return 0;
    if (auto b = stored->as<bool>()) return *b ? 1 : 0;
    if (auto i = stored->as<std::int64_t>()) return static_cast<double>(*i);
    if (auto d = stored->as<double>()) return *d;
    if (auto s = stored->as<std::string>()) return defaults_detail::leadingNumber(*s);
    return 0;
}

inline std::optional<std::string> Defaults::stringForKey(const std::string& key) const {
    auto stored = object(key);
    if (!stored) return std::nullopt;
    if (auto s = stored->as<std::string>()) return *s;
    return std::nullopt;
}

inline std::optional<std::vector<std::string>> Defaults::stringArrayForKey(const std::string& key) const {
    auto stored = object(key);
    if (!stored) return std::nullopt;
    auto array = stored->as<DefaultsValue::Array>();
    if (!array) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(array->size());
    for (const auto& element : *array) {
        auto s = element.as<std::string>();
        if (!s) return std::nullopt;
        texts.push_back(*s);
    }
    return texts;
}

inline std::optional<std::string> Defaults::dataForKey(const std::string& key) const {
    auto stored = object(key);
    if (!stored) return std::nullopt;
    if (auto d = stored->as<DefaultsData>()) return d->bytes;
    return std::nullopt;
}

}  // namespace tekstush
