#include "Core/Autocorrect/YoDictionary.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Resources.h"
#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"

#include <unicode/uchar.h>

namespace tekstush {

namespace {

constexpr std::size_t maximumListBytes = 32 * 1024 * 1024;

std::u16string withoutYo(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c == u'ё')
            c = u'е';
        else if (c == u'Ё')
            c = u'Е';
    }
    return out;
}

bool beginsUppercase(std::u16string_view text) {
    return !text.empty() && u_isupper(static_cast<UChar32>(codePointAt(text, 0)));
}

}  // namespace

YoDictionary::YoDictionary(std::u16string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos) end = text.size();
        const std::u16string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.front() == u'#') continue;
        const std::size_t tab = line.find(u'\t');
        const std::u16string_view stem = line.substr(0, tab);
        if (stem.empty()) continue;
        const std::u16string_view endings =
            tab == std::u16string_view::npos ? std::u16string_view{} : line.substr(tab + 1);
        entries_[lowercased(withoutYo(stem))].push_back({std::u16string(stem), std::u16string(endings)});
    }
}

std::optional<std::u16string> YoDictionary::yoForm(std::u16string_view word) const {
    if (word.find_first_of(u"ёЁ") != std::u16string_view::npos) return std::nullopt;
    if (word.find_first_of(u"еЕ") == std::u16string_view::npos) return std::nullopt;
    const std::vector<std::u16string_view> typed = characters(word);
    const std::u16string lower = lowercased(word);
    const std::vector<std::u16string_view> lowerCharacters = characters(lower);
    if (typed.size() != lowerCharacters.size()) return std::nullopt;
    const bool typedCapital = beginsUppercase(word);

    for (std::size_t length = typed.size(); length >= 1; --length) {
        const std::size_t split = static_cast<std::size_t>(lowerCharacters[length - 1].data() +
                                                           lowerCharacters[length - 1].size() - lower.data());
        const auto found = entries_.find(lower.substr(0, split));
        if (found == entries_.end()) continue;
        const std::u16string_view rest = std::u16string_view(lower).substr(split);
        for (const Entry& entry : found->second) {
            if (beginsUppercase(entry.stem) && !typedCapital) continue;
            std::optional<std::u16string> form;
            if (entry.endings.empty()) {
                if (rest.empty()) form = entry.stem;
            } else {
                std::u16string_view endings = entry.endings;
                while (true) {
                    const std::size_t bar = endings.find(u'|');
                    const std::u16string_view alternative = endings.substr(0, bar);
                    if (lowercased(withoutYo(alternative)) == rest) {
                        form = entry.stem + std::u16string(alternative);
                        break;
                    }
                    if (bar == std::u16string_view::npos) break;
                    endings.remove_prefix(bar + 1);
                }
            }
            if (form) return applyingCase(typed, *form);
        }
    }
    return std::nullopt;
}

std::optional<std::u16string> YoDictionary::applyingCase(const std::vector<std::u16string_view>& typed,
                                                         std::u16string_view form) {
    const std::vector<std::u16string_view> formCharacters = characters(form);
    if (formCharacters.size() != typed.size()) return std::nullopt;
    std::u16string out;
    out.reserve(form.size());
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const std::u16string converted =
            beginsUppercase(typed[i]) ? uppercased(formCharacters[i]) : lowercased(formCharacters[i]);
        out += characters(converted).size() == 1 ? std::u16string_view(converted) : formCharacters[i];
    }
    return out;
}

YoDictionary YoDictionary::resource(std::string_view name) {
    const std::filesystem::path path = resourceFile(std::string(name) + ".txt");
    const auto text =
        readResourceText(path, maximumListBytes, Log::autocorrect, path.filename().string(), "its ё rule is off");
    if (!text) return {};
    return YoDictionary(*text);
}

const YoDictionary& YoDictionary::bundled() {
    static const auto& dictionary = keptForTheRun(resource("YoWords"));
    return dictionary;
}

const YoDictionary& YoDictionary::homographs() {
    static const auto& dictionary = keptForTheRun(resource("YoHomographs"));
    return dictionary;
}

}  // namespace tekstush
