#pragma once
// The template language of snippets and hand-made history items: tokens in braces ("{дата}", "{буфер}",
// "{ввод:Имя}", "{курсор}") filled in at the moment of pasting. A text without tokens is no template.

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Time.h"
#include "Core/Foundation/Uuid.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tekstush {

class SnippetTemplate {
public:
    struct Token {
        enum class Kind { date, time, dateTime, weekday, clipboard, selection, cursor, uuid, input };
        Kind kind = Kind::date;
        std::optional<std::u16string> format;  // date: the date pattern written after ":"
        std::u16string name;                   // input: the field's name
        bool operator==(const Token&) const = default;
    };
    // A literal text or a token; two literals never follow each other.
    using Segment = std::variant<std::u16string, Token>;

    struct Context {
        Date date;
        std::u16string timeZone;  // an ICU zone id; empty for the system's zone
        std::optional<std::u16string> clipboard;
        std::optional<std::u16string> selection;
        std::map<std::u16string, std::u16string> inputs;
        std::function<UUID()> makeUUID = UUID::random;
    };

    struct Rendered {
        std::u16string text;
        // Characters between the cursor token and the end of the text: how far the caret goes back after pasting.
        std::size_t caretOffsetFromEnd = 0;
        bool operator==(const Rendered&) const = default;
    };

    // Nothing when the text holds neither a token nor an escaped one ("\{дата}").
    static std::optional<SnippetTemplate> parse(std::u16string_view text);

    const std::vector<Segment>& segments() const { return segments_; }
    // The input fields' names, each once, in order of first appearance.
    std::vector<std::u16string> inputNames() const;
    Rendered render(const Context& context) const;

    bool operator==(const SnippetTemplate&) const = default;

private:
    std::vector<Segment> segments_;
};

}  // namespace tekstush
