/*
 * Finds the lemmas and tags of a word form in a finite-state automaton that comes with a key-value
 * description. Opening maps the automaton file, reads the description and builds metadata,
 * automaton and character set in that order; the first step to fail decides the error. A lookup
 * encodes the word, walks the automaton along its bytes and the separator, and turns each byte
 * sequence found beyond it into an entry. The automaton's bytes are not copied here, so a shared
 * owner travels with them to keep them alive.
 */
#include "Core/Morphology/MorfologikDictionary.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Text.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace tekstush {
namespace {

// The first byte of a reading says how many bytes to drop from the end of the word: 'A' none, 'B'
// one, 'C' two; '@' drops the whole word whatever its length.
constexpr std::uint8_t cutWholeForm = 0x40;  // '@'
constexpr std::uint8_t cutNone = 0x41;       // 'A'
// The readings of one form take a few thousand steps at most; the budget only stops a malformed, cyclic
// automaton.
constexpr std::size_t lookupBudget = 1 << 16;

bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

std::u16string_view trimSpacesAndTabs(std::u16string_view s) {
    auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Key-value lines: "key=value" or "key: value"; "#" and "!" start comments; the later of two keys wins.
std::map<std::u16string, std::u16string> parseInfo(std::u16string_view info) {
    std::map<std::u16string, std::u16string> values;
    std::size_t start = 0;
    while (start <= info.size()) {
        std::size_t end = start;
        while (end < info.size() && !isLineBreak(info[end])) ++end;
        const std::u16string_view line = trimSpacesAndTabs(info.substr(start, end - start));
        // Only the first character of a line marks a comment, so "fsa.dict.separator=#" is read as
        // a value.
        if (!line.empty() && line.front() != u'#' && line.front() != u'!') {
            // The first of the two signs splits, so a value may hold either: "key=a:b" gives
            // "a:b". A line with neither is ignored.
            const std::size_t split = line.find_first_of(u"=:");
            if (split != std::u16string_view::npos)
                values[std::u16string(trimSpacesAndTabs(line.substr(0, split)))] =
                    std::u16string(trimSpacesAndTabs(line.substr(split + 1)));
        }
        if (end >= info.size()) break;
        start = end + 1;  // a CR LF pair leaves an empty line between, which is dropped
    }
    return values;
}

MorfologikDictionary::Failure failure(MorfologikDictionary::Failure::Kind kind, std::u16string_view text) {
    return {kind, utf8(text)};
}

}  // namespace

std::string MorfologikDictionary::Failure::description() const {
    const char* name = kind == Kind::missingAttribute ? "missingAttribute"
                       : kind == Kind::unsupported    ? "unsupported"
                                                      : "invalidSeparator";
    return fmt::format("{}(\"{}\")", name, text);
}

std::string MorfologikDictionary::FileError::description() const {
    if (kind == Kind::noSuchFile)
        return fmt::format("The file “{}” couldn’t be opened because there is no such file.", path);
    return fmt::format("The file “{}” couldn’t be opened.", path);
}

std::string MorfologikDictionary::describe(const OpenError& error) {
    return std::visit([](const auto& e) { return e.description(); }, error);
}

std::expected<MorfologikDictionary::Metadata, MorfologikDictionary::Failure> MorfologikDictionary::Metadata::make(
    std::u16string_view info) {
    using Kind = Failure::Kind;
    const auto values = parseInfo(info);
    auto value = [&](std::u16string_view key) -> const std::u16string* {
        auto found = values.find(std::u16string(key));
        return found == values.end() ? nullptr : &found->second;
    };

    const std::u16string* separator = value(u"fsa.dict.separator");
    if (!separator) return std::unexpected(failure(Kind::missingAttribute, u"separator"));
    // `parseInfo` has trimmed the blanks, so a space or tab given as the separator arrives empty
    // and fails here.
    if (graphemeCount(*separator) != 1) return std::unexpected(failure(Kind::invalidSeparator, *separator));
    const std::u16string* encoding = value(u"fsa.dict.encoding");
    if (!encoding) return std::unexpected(failure(Kind::missingAttribute, u"encoding"));
    const std::u16string* encoder = value(u"fsa.dict.encoder");
    if (!encoder) return std::unexpected(failure(Kind::missingAttribute, u"encoder"));
    // Accepted in any letter case. `entry` understands only this way of writing a lemma, as a cut
    // and an ending.
    if (uppercased(*encoder) != u"SUFFIX")
        return std::unexpected(failure(Kind::unsupported, u"fsa.dict.encoder=" + *encoder));
    // The mere presence of a conversion key is refused, even with an empty value: `lookup` encodes
    // the word as given and has no step to apply one.
    if (value(u"fsa.dict.input-conversion"))
        return std::unexpected(failure(Kind::unsupported, u"fsa.dict.input-conversion"));
    if (value(u"fsa.dict.output-conversion"))
        return std::unexpected(failure(Kind::unsupported, u"fsa.dict.output-conversion"));
    return Metadata{*separator, utf8(*encoding)};
}

std::expected<MorfologikDictionary, MorfologikDictionary::OpenError> MorfologikDictionary::make(
    std::vector<std::uint8_t> automaton, std::u16string_view info) {
    // Moving the pointer does not move the vector it holds, so `bytes`, taken beforehand, stays
    // valid under the owner handed on.
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(automaton));
    const std::span<const std::uint8_t> bytes(*owned);
    return make(bytes, std::move(owned), info);
}

std::expected<MorfologikDictionary, MorfologikDictionary::OpenError> MorfologikDictionary::make(
    std::span<const std::uint8_t> automaton, std::shared_ptr<const void> owner, std::u16string_view info) {
    auto metadata = Metadata::make(info);
    if (!metadata) return std::unexpected(metadata.error());
    auto fsa = MorfologikFSA::make(automaton, std::move(owner));
    if (!fsa) return std::unexpected(fsa.error());
    auto charset = SingleByteCharset::make(metadata->encoding);
    if (!charset) return std::unexpected(charset.error());
    // This second check has to wait for the character set: one visible character can still be
    // several UTF-16 units or be missing from the encoding, and `lookup` needs a single byte.
    const auto separator = metadata->separator.size() == 1 ? charset->encode(metadata->separator) : std::nullopt;
    if (!separator) return std::unexpected(failure(Failure::Kind::invalidSeparator, metadata->separator));
    const std::uint8_t separatorByte = separator->front();
    return MorfologikDictionary(std::move(*metadata), std::move(*fsa), std::move(*charset), separatorByte);
}

std::expected<MorfologikDictionary, MorfologikDictionary::OpenError> MorfologikDictionary::open(
    const std::filesystem::path& folder, std::string_view resource) {
    const std::string dictName = std::string(resource) + ".dict";
    const auto dictPath = folder / dictName;
    const auto infoPath = folder / (std::string(resource) + ".info");
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(dictPath, ignored) || !std::filesystem::is_regular_file(infoPath, ignored))
        return std::unexpected(FileError{FileError::Kind::noSuchFile, dictName});
    // Mapped, not copied: its pages are read as look-ups reach them, and every read of the automaton is
    // checked against its size.
    auto automaton = MappedFile::open(dictPath, maxFileBytes);
    if (!automaton) return std::unexpected(FileError{FileError::Kind::unreadable, dictName});
    const auto info = readFile(infoPath, maxFileBytes);
    if (!info) return std::unexpected(FileError{FileError::Kind::unreadable, std::string(resource) + ".info"});
    auto mapped = std::make_shared<const MappedFile>(std::move(*automaton));
    // Taken before the call: arguments are evaluated in no fixed order, so reading through
    // `mapped` beside its move could find it empty.
    const std::string_view bytes = mapped->bytes();
    return make({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, std::move(mapped), utf16(*info));
}

std::vector<MorfologikDictionary::Entry> MorfologikDictionary::lookup(std::u16string_view word) const {
    std::vector<Entry> entries;
    // A separator inside the word would be followed like the one that ends a form, and lead the
    // walk into the reading.
    if (word.find(metadata_.separator) != std::u16string_view::npos) return entries;
    const auto bytes = charset_.encode(word);
    if (!bytes) return entries;
    const auto match = fsa_.match(*bytes, fsa_.rootNode());
    if (match.kind != MorfologikFSA::MatchKind::node) return entries;
    const std::size_t separatorArc = fsa_.arc(match.node, separator_);
    if (separatorArc == 0 || fsa_.isFinal(separatorArc)) return entries;
    auto tails = fsa_.sequences(fsa_.destination(separatorArc), lookupBudget);
    while (auto tail = tails.next()) entries.push_back(entry(*bytes, *tail));
    return entries;
}

// With "+" as the separator, the word "ran" and the tail "Cun+verb" drop two bytes, keep "r" and
// add "un", giving the lemma "run" and the tag "verb". Cutting bytes cuts whole characters, as the
// character set has one byte for each.
MorfologikDictionary::Entry MorfologikDictionary::entry(std::span<const std::uint8_t> word,
                                                        std::span<const std::uint8_t> tail) const {
    if (tail.empty()) return {};
    const std::uint8_t code = tail[0];
    const std::size_t cut = code == cutWholeForm ? word.size() : static_cast<std::uint8_t>(code - cutNone);
    // A cut as long as the word or longer keeps nothing, which stops the subtraction from
    // wrapping. Codes below '@' also end here as large cuts, '?' as 254.
    const std::size_t kept = cut >= word.size() ? 0 : word.size() - cut;

    // Only the first separator counts; further ones stay in the tag. Without one, the whole rest
    // belongs to the lemma.
    const auto separatorAt = std::find(tail.begin() + 1, tail.end(), separator_);
    std::vector<std::uint8_t> lemma(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(kept));
    lemma.insert(lemma.end(), tail.begin() + 1, separatorAt);

    Entry result;
    if (!lemma.empty()) result.lemma = charset_.decode(lemma);
    // A separator in last place leaves the tag unset, just as a missing one does.
    if (separatorAt != tail.end() && separatorAt + 1 != tail.end())
        result.tag = charset_.decode(std::span<const std::uint8_t>(separatorAt + 1, tail.end()));
    return result;
}

}  // namespace tekstush
