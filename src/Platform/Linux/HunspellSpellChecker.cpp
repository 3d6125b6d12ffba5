#include "Platform/Linux/HunspellSpellChecker.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <unicode/unistr.h>
#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <cstring>

namespace tekstush {

namespace {

// Hunspell itself refuses longer words; suggestions for long garbage would only cost time.
constexpr std::size_t maximumWordLength = 100;
// The system's largest dictionary file is a few megabytes.
constexpr std::size_t maximumDictionaryBytes = 64u << 20;

}  // namespace

struct HunspellSpellChecker::Language {
    std::mutex mutex;
    std::unique_ptr<Hunspell> handle;
    std::filesystem::path dictionary;  // the .dic file
    std::string encoding;              // the dictionary's own, empty for UTF-8
    std::vector<std::string> added;
    // A correction and its guesses are asked for the same word in a row: its suggestions are computed
    // once, the slowest thing a word end does. Cleared whenever the dictionary changes.
    std::string lastWord;
    std::vector<std::string> lastSuggestions;

    std::optional<std::string> encode(std::u16string_view word) const {
        if (encoding.empty()) return utf8(word);
        const icu::UnicodeString text(false, word.data(), static_cast<int32_t>(word.size()));
        const int32_t needed = text.extract(0, text.length(), nullptr, 0, encoding.c_str());
        std::string bytes(static_cast<std::size_t>(needed), '\0');
        text.extract(0, text.length(), bytes.data(), needed, encoding.c_str());
        // A character the code page lacks comes out as its substitute: such a word cannot be in it.
        const icu::UnicodeString back(bytes.data(), static_cast<int32_t>(bytes.size()), encoding.c_str());
        if (back != text) return std::nullopt;
        return bytes;
    }

    std::u16string decode(const std::string& bytes) const {
        if (encoding.empty()) return utf16(bytes);
        const icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), encoding.c_str());
        return std::u16string(reinterpret_cast<const char16_t*>(text.getBuffer()),
                              static_cast<std::size_t>(text.length()));
    }

    std::vector<std::u16string> suggestions(std::u16string_view word) {
        if (!handle || word.empty() || word.size() > maximumWordLength) return {};
        const auto bytes = encode(word);
        if (!bytes) return {};
        std::vector<std::string> found;
        {
            std::lock_guard lock(mutex);
            if (lastWord != *bytes || lastWord.empty()) {
                lastSuggestions = handle->suggest(*bytes);
                lastWord = *bytes;
            }
            found = lastSuggestions;
        }
        std::vector<std::u16string> result;
        result.reserve(found.size());
        for (const std::string& s : found) result.push_back(decode(s));
        return result;
    }
};

namespace {

std::unique_ptr<HunspellSpellChecker::Language> openLanguage(const std::filesystem::path& folder, const char* name) {
    auto language = std::make_unique<HunspellSpellChecker::Language>();
    const std::filesystem::path aff = folder / (std::string(name) + ".aff");
    const std::filesystem::path dic = folder / (std::string(name) + ".dic");
    std::error_code error;
    if (!std::filesystem::is_regular_file(aff, error) || !std::filesystem::is_regular_file(dic, error)) {
        Log::autocorrect.error("The {} spelling dictionary is missing, its words are unknown", name);
        return language;
    }
    language->handle = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
    language->dictionary = dic;
    const char* encoding = language->handle->get_dic_encoding();
    if (encoding && std::strcmp(encoding, "UTF-8") != 0 && std::strcmp(encoding, "utf-8") != 0)
        language->encoding = encoding;
    return language;
}

}  // namespace

HunspellSpellChecker::HunspellSpellChecker(const std::filesystem::path& folder, CommonWord common)
    : russian_(openLanguage(folder, "ru_RU")),
      american_(openLanguage(folder, "en_US")),
      british_(openLanguage(folder, "en_GB")),
      common_(std::move(common)) {
    // Each opening holds its dictionaries for the whole run: the log shows how many the program keeps.
    Log::autocorrect.info("Spelling dictionaries opened from {}", folder.string());
}

HunspellSpellChecker::~HunspellSpellChecker() = default;

std::vector<HunspellSpellChecker::Language*> HunspellSpellChecker::languages(std::string_view code) const {
    if (code == "ru") return {russian_.get()};
    if (code == "en") return {american_.get(), british_.get()};
    return {};
}

bool HunspellSpellChecker::hasDictionary(std::string_view code) const {
    const auto all = languages(code);
    return std::any_of(all.begin(), all.end(), [](const Language* each) { return each->handle != nullptr; });
}

bool HunspellSpellChecker::knows(std::u16string_view word, std::string_view code) {
    if (word.empty() || word.size() > maximumWordLength) return false;
    for (Language* each : languages(code)) {
        if (!each->handle) continue;
        const auto bytes = each->encode(word);
        if (!bytes) continue;
        std::lock_guard lock(each->mutex);
        if (each->handle->spell(*bytes)) return true;
    }
    return false;
}

std::vector<std::u16string> HunspellSpellChecker::ranked(std::u16string_view word, std::string_view code) const {
    std::vector<std::u16string> all;
    for (Language* each : languages(code))
        for (std::u16string& found : each->suggestions(word))
            if (std::find(all.begin(), all.end(), found) == all.end()) all.push_back(std::move(found));
    if (common_)
        std::stable_partition(all.begin(), all.end(), [&](const std::u16string& s) { return common_(s, code); });
    return all;
}

std::optional<std::u16string> HunspellSpellChecker::correction(std::u16string_view word, std::u16string_view,
                                                               std::string_view code) {
    std::vector<std::u16string> all = ranked(word, code);
    if (all.empty()) return std::nullopt;
    return std::move(all.front());
}

std::vector<std::u16string> HunspellSpellChecker::guesses(std::u16string_view word, std::u16string_view,
                                                          std::string_view code) {
    return ranked(word, code);
}

std::u16string HunspellSpellChecker::dictionaryWords(std::string_view code) {
    std::u16string words;
    for (Language* each : languages(code)) {
        if (!each->handle) continue;
        const auto data = readFile(each->dictionary, maximumDictionaryBytes);
        if (!data) continue;
        // Every encoding Hunspell reads keeps ASCII as it is: the words are cut out of the bytes, and only
        // they are decoded, all at once (a conversion per word costs more than the rest of the reading).
        std::string_view rest = *data;
        if (each->encoding.empty() && rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
        // The first line counts the entries; each other line is a word, then its affix flags after a
        // slash that no backslash escapes, or a tab and its morphological fields.
        const std::size_t firstLine = rest.find('\n');
        if (firstLine == std::string_view::npos) continue;
        rest.remove_prefix(firstLine + 1);
        std::string kept;
        kept.reserve(rest.size() / 2);
        while (!rest.empty()) {
            std::size_t end = rest.find('\n');
            if (end == std::string_view::npos) end = rest.size();
            const char* const line = rest.data();
            rest.remove_prefix(std::min(end + 1, rest.size()));
            const std::size_t start = kept.size();
            std::size_t from = 0, i = 0;
            for (; i < end; ++i) {
                const char c = line[i];
                if (c == '\\' && i + 1 < end && line[i + 1] == '/') {
                    kept.append(line + from, i - from);
                    from = ++i;
                } else if (c == '/' || c == '\t' || c == ' ' || c == '\r') {
                    break;
                }
            }
            kept.append(line + from, i - from);
            if (kept.size() == start) continue;
            // A word has at least as many bytes as UTF-16 units: only a long one needs its units counted.
            if (kept.size() - start > maximumWordLength && each->decode(kept.substr(start)).size() > maximumWordLength)
                kept.resize(start);
            else
                kept += '\n';
        }
        if (!each->encoding.empty())
            words += each->decode(kept);
        else if (!appendUtf16(words, kept))
            words += utf16(kept);
    }
    return words;
}

void HunspellSpellChecker::setIgnoredWords(const std::vector<std::u16string>& words) {
    for (Language* each : {russian_.get(), american_.get(), british_.get()}) {
        if (!each->handle) continue;
        std::lock_guard lock(each->mutex);
        each->lastWord.clear();
        each->lastSuggestions.clear();
        for (const std::string& old : each->added) each->handle->remove(old);
        each->added.clear();
        for (const std::u16string& word : words) {
            if (word.empty() || word.size() > maximumWordLength) continue;
            if (auto bytes = each->encode(word)) {
                each->handle->add(*bytes);
                each->added.push_back(std::move(*bytes));
            }
        }
    }
}

}  // namespace tekstush
