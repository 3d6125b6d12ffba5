#pragma once
// The typing pipeline (layout fix, autocorrection, snippets, auto pairs, suggestion acceptance, learning,
// the manual conversion) as the application delegate drives it, and the exception hint its repeated undos
// show. Main thread only.

#include "Core/Autocorrect/WordExceptions.h"
#include "Core/Foundation/Geometry.h"

#include <functional>
#include <optional>
#include <string>

namespace tekstush {

class TypingControl {
public:
    using RepeatedUndo = std::function<void(WordException, const std::u16string& word, std::optional<Rect> anchor)>;
    virtual ~TypingControl() = default;
    virtual void setOnRepeatedUndo(RepeatedUndo onRepeatedUndo) = 0;
    virtual void start() = 0;
    virtual void refresh() = 0;
    virtual void stop() = 0;  // not started any more, then refreshed: the typing tap goes off
    virtual void convertManually() = 0;
};

class ExceptionHintControl {
public:
    virtual ~ExceptionHintControl() = default;
    virtual void show(const std::u16string& word, WordException exception, std::optional<Rect> anchor) = 0;
};

}  // namespace tekstush
