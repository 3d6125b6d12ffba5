#pragma once
// One structured preference: its key, its default and how its stored form is read and written, so
// that the reader and the setter share one definition.

#include "Core/Foundation/Enum.h"
#include "Platform/Defaults.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

template <class Value>
struct Setting {
    std::string key;
    Value defaultValue;
    // Nothing when the key is absent or its stored form does not read.
    std::function<std::optional<Value>(const Defaults&, const std::string&)> read;
    std::function<void(Defaults&, const std::string&, const Value&)> write;

    Value load(const Defaults& defaults) const { return read(defaults, key).value_or(defaultValue); }
    void store(Defaults& defaults, const Value& value) const { write(defaults, key, value); }

    // A value kept as data: `decode` gives nothing for data that is no value; `encode` gives empty
    // data when the value cannot be encoded.
    static Setting coded(std::string key, Value defaultValue,
                         std::function<std::optional<Value>(std::string_view)> decode,
                         std::function<std::string(const Value&)> encode) {
        return {std::move(key), std::move(defaultValue),
                [decode](const Defaults& defaults, const std::string& key) -> std::optional<Value> {
                    auto data = defaults.dataForKey(key);
                    if (!data) return std::nullopt;
                    return decode(*data);
                },
                [encode](Defaults& defaults, const std::string& key, const Value& value) {
                    defaults.set(key, DefaultsValue::data(encode(value)));
                }};
    }

    // A list kept as an array of texts; elements whose text does not read are dropped, in stored order.
    template <class Element>
    static Setting list(std::string key, Value defaultValue, std::function<std::string(const Element&)> storedAs,
                        std::function<std::optional<Element>(std::string_view)> readFrom) {
        return {std::move(key), std::move(defaultValue),
                [readFrom](const Defaults& defaults, const std::string& key) -> std::optional<Value> {
                    auto texts = defaults.stringArrayForKey(key);
                    if (!texts) return std::nullopt;
                    Value values;
                    for (const auto& text : *texts)
                        if (auto element = readFrom(text)) values.push_back(std::move(*element));
                    return values;
                },
                [storedAs](Defaults& defaults, const std::string& key, const Value& values) {
                    DefaultsValue::Array texts;
                    texts.reserve(values.size());
                    for (const auto& element : values) texts.emplace_back(storedAs(element));
                    defaults.set(key, DefaultsValue(std::move(texts)));
                }};
    }

    // A list of enumeration values kept by their case names; unknown names are dropped.
    template <class E, std::size_t N>
    static Setting enumList(std::string key, Value defaultValue, const EnumNames<E, N>& names) {
        return list<E>(
            std::move(key), std::move(defaultValue), [&names](const E& e) { return std::string(names.name(e)); },
            [&names](std::string_view text) { return names.from(text); });
    }

    // One enumeration value kept by its case name; an unknown name reads as absent.
    template <std::size_t N>
    static Setting enumValue(std::string key, Value defaultValue, const EnumNames<Value, N>& names) {
        return {std::move(key), std::move(defaultValue),
                [&names](const Defaults& defaults, const std::string& key) -> std::optional<Value> {
                    auto text = defaults.stringForKey(key);
                    return text ? names.from(*text) : std::nullopt;
                },
                [&names](Defaults& defaults, const std::string& key, const Value& value) {
                    defaults.set(key, DefaultsValue(std::string(names.name(value))));
                }};
    }

    // A list of texts, kept in stored order with duplicates.
    static Setting texts(std::string key, Value defaultValue) {
        return {std::move(key), std::move(defaultValue),
                [](const Defaults& defaults, const std::string& key) { return defaults.stringArrayForKey(key); },
                [](Defaults& defaults, const std::string& key, const Value& texts) {
                    defaults.set(key, DefaultsValue::strings(texts));
                }};
    }
};

}  // namespace tekstush
