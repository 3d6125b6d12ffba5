/*
 * Turns text into token ids and back. create builds lookup tables from the vocabulary and the
 * merge list; the other members only read them. encode runs preTokens, then bpe on each pre-token,
 * then looks each piece up in the vocabulary, while decode walks from ids back to text. Between
 * these steps strings hold the byte alphabet written as UTF-8, so one raw byte of the text is one
 * character there, and vocabulary keys and merge rules must be in the same form.
 */
#include "Core/LanguageModel/BPETokenizer.h"

#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <limits>
#include <unordered_map>

namespace tekstush {

struct BPETokenizer::Tables {
    std::unordered_map<std::string, TokenID> vocabulary;
    std::unordered_map<TokenID, std::string> tokens;
    // Key is the two pieces joined by one space; a lower value means the rule is applied earlier.
    std::unordered_map<std::string, std::int32_t> ranks;
    // Index = code point of the byte alphabet (all below U+0144); -1 where no byte stands.
    std::array<std::int16_t, 0x144> characterToByte{};
    // Compiled once in create; preTokens makes its own matcher per call, so no matching state is
    // shared.
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// The order of alternatives matters. A single leading space sticks to the word after it, and the
// lookahead makes a run of spaces give up its last one for that purpose: "a  b" with two spaces
// splits into "a", " " and " b".
constexpr std::u16string_view preTokenPattern =
    u"'s|'t|'re|'ve|'m|'ll|'d| ?\\p{L}+| ?\\p{N}+| ?[^\\s\\p{L}\\p{N}]+|\\s+(?!\\S)|\\s+";

// Alphabet characters end below U+0144, so they need one or two bytes: U+0120, which stands for
// the space, becomes C4 A0.
void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Splits valid UTF-8 into its code points' byte runs; a stray byte stands alone.
std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

// Does no bounds check: at + length must lie within s, which decode ensures by capping the length
// at the bytes left.
char32_t decodeUTF8(std::string_view s, std::size_t at, std::size_t length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
    switch (length) {
        case 2:
            return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3:
            return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        case 4:
            return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        default:
            return byte(0);
    }
}

}  // namespace

const std::array<char32_t, 256>& BPETokenizer::bytesToUnicode() {
    static const std::array<char32_t, 256> table = [] {
        std::array<char32_t, 256> t{};
        char32_t next = 0x100;
        for (int b = 0; b < 256; ++b) {
            // These 188 bytes stand for themselves. The other 68 take U+0100 to U+0143 in byte
            // order, so byte 10 becomes U+010A and the space, byte 32, becomes U+0120. No
            // character is used twice, which is what lets create invert the table.
            const bool printable = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255);
            t[b] = printable ? static_cast<char32_t>(b) : next++;
        }
        return t;
    }();
    return table;
}

Result<BPETokenizer> BPETokenizer::create(std::string_view vocabulary, std::string_view merges) {
    auto tables = std::make_shared<Tables>();

    Json json;
    try {
        json = Json::parse(vocabulary.begin(), vocabulary.end());
    } catch (const Json::exception& e) {
        return failure(std::string("vocab.json is not valid JSON: ") + e.what());
    }
    const auto notAMap = [] { return failure("vocab.json is not a token → id map"); };
    if (!json.is_object()) return notAMap();
    tables->vocabulary.reserve(json.size());
    for (const auto& [text, value] : json.items()) {
        if (!value.is_number_integer()) return notAMap();
        // The unsigned case is compared as unsigned, because a value above the signed 64-bit
        // maximum would turn negative if read as signed and slip past the upper limit. An id of
        // 3000000000 is refused here instead of being cut down to 32 bits.
        if (value.is_number_unsigned() ? value.get<std::uint64_t>() > std::numeric_limits<TokenID>::max()
                                       : (value.get<std::int64_t>() < std::numeric_limits<TokenID>::min() ||
                                          value.get<std::int64_t>() > std::numeric_limits<TokenID>::max()))
            return notAMap();
        const auto id = static_cast<TokenID>(value.get<std::int64_t>());
        tables->vocabulary.emplace(text, id);
        // emplace keeps an existing entry, so when two texts share an id, decode gives the one
        // visited first.
        tables->tokens.emplace(id, text);
    }

    std::size_t start = 0;
    // The last line needs no line break: end falls back to the size, start then becomes size + 1
    // and the loop stops. A final line break only adds an empty line, which is skipped.
    while (start <= merges.size()) {
        std::size_t end = merges.find('\n', start);
        if (end == std::string_view::npos) end = merges.size();
        const std::string_view line = merges.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.starts_with("#version")) continue;
        const std::size_t space = line.find(' ');
        // A rule has exactly one space; other lines are passed over without an error.
        if (space == std::string_view::npos || line.find(' ', space + 1) != std::string_view::npos) continue;
        // The rank is the number of rules kept so far, so skipped lines use up no rank. A repeated
        // rule keeps its first rank and does not shift the later ones.
        tables->ranks.emplace(std::string(line), static_cast<std::int32_t>(tables->ranks.size()));
    }

    // Zero is a real byte value, so unused places must hold -1 for decode to tell them apart.
    tables->characterToByte.fill(-1);
    const auto& alphabet = bytesToUnicode();
    for (int b = 0; b < 256; ++b) tables->characterToByte[alphabet[b]] = static_cast<std::int16_t>(b);

    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    tables->pattern.reset(icu::RegexPattern::compile(
        icu::UnicodeString(preTokenPattern.data(), static_cast<int32_t>(preTokenPattern.size())), 0, parseError,
        status));
    if (U_FAILURE(status))
        return failure(std::string("the pre-tokenisation pattern does not compile: ") + u_errorName(status));

    BPETokenizer tokenizer;
    tokenizer.tables_ = std::move(tables);
    return tokenizer;
}

std::size_t BPETokenizer::vocabularySize() const {
    return tables_->vocabulary.size();
}

std::optional<std::int32_t> BPETokenizer::rank(std::string_view first, std::string_view second) const {
    const auto found = tables_->ranks.find(std::string(first) + " " + std::string(second));
    if (found == tables_->ranks.end()) return std::nullopt;
    return found->second;
}

std::vector<std::string> BPETokenizer::preTokens(std::u16string_view text) const {
    std::vector<std::string> result;
    if (text.empty()) return result;
    // The false flag says the text has no terminating null. ICU reads the caller's buffer without
    // copying it, so text must stay alive while matching.
    const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to input rather than copying it, so input has to outlive it.
    std::unique_ptr<icu::RegexMatcher> matcher(tables_->pattern->matcher(input, status));
    if (U_FAILURE(status)) return result;
    const auto& alphabet = bytesToUnicode();
    while (matcher->find(status) && U_SUCCESS(status)) {
        const auto begin = static_cast<std::size_t>(matcher->start(status));
        const auto end = static_cast<std::size_t>(matcher->end(status));
        std::string preToken;
        // ICU offsets count UTF-16 units and index text directly. Each UTF-8 byte of the match
        // becomes one alphabet character: "é" is C3 A9 and gives the two characters U+00C3 and
        // U+00A9.
        for (unsigned char byte : utf8(text.substr(begin, end - begin))) appendUTF8(preToken, alphabet[byte]);
        result.push_back(std::move(preToken));
    }
    return result;
}

// Starts from single characters and keeps joining the neighbouring pair of lowest rank until no
// pair has a rule. With the rules "l o" and "lo w", l, o, w becomes lo, w and then low.
std::vector<std::string> BPETokenizer::bpe(std::string_view preToken) const {
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < preToken.size();) {
        const std::size_t length = std::min(utf8Length(static_cast<unsigned char>(preToken[i])), preToken.size() - i);
        pieces.emplace_back(preToken.substr(i, length));
        i += length;
    }
    const auto& ranks = tables_->ranks;
    std::string key;
    while (pieces.size() >= 2) {
        std::int32_t bestRank = std::numeric_limits<std::int32_t>::max();
        // An index equal to the size means that no pair was found.
        std::size_t best = pieces.size();
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            key.assign(pieces[i]).append(" ").append(pieces[i + 1]);
            const auto found = ranks.find(key);
            if (found != ranks.end() && found->second < bestRank) {
                bestRank = found->second;
                best = i;
            }
        }
        if (best == pieces.size()) break;
        // Copies are needed, since the loop below moves strings out of pieces while still
        // comparing against this pair.
        const std::string first = pieces[best];
        const std::string second = pieces[best + 1];
        std::vector<std::string> merged;
        merged.reserve(pieces.size());
        for (std::size_t i = 0; i < pieces.size();) {
            // Joins every occurrence of the pair in one pass, left to right without overlap: a, a,
            // a becomes aa, a.
            if (i + 1 < pieces.size() && pieces[i] == first && pieces[i + 1] == second) {
                merged.push_back(first + second);
                i += 2;
            } else {
                merged.push_back(std::move(pieces[i]));
                i += 1;
            }
        }
        pieces = std::move(merged);
    }
    return pieces;
}

Tokens BPETokenizer::encode(std::u16string_view text) const {
    Tokens ids;
    for (const auto& preToken : preTokens(text)) {
        for (const auto& piece : bpe(preToken)) {
            const auto found = tables_->vocabulary.find(piece);
            // A missing piece still takes one place in the result. No start id is added here.
            ids.push_back(found == tables_->vocabulary.end() ? unknownID : found->second);
        }
    }
    return ids;
}

std::u16string BPETokenizer::decode(std::span<const TokenID> ids) const {
    // Bytes of all tokens are gathered before conversion, because one character of the text may be
    // spread over several tokens.
    std::string bytes;
    for (const TokenID id : ids) {
        if (isSpecial(id)) continue;
        const auto found = tables_->tokens.find(id);
        if (found == tables_->tokens.end()) continue;
        const std::string& text = found->second;
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t length = std::min(utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
            const char32_t c = decodeUTF8(text, i, length);
            // A character outside the byte alphabet is kept as its own UTF-8 bytes. Ids without a
            // token were already skipped above.
            if (c < tables_->characterToByte.size() && tables_->characterToByte[c] >= 0)
                bytes += static_cast<char>(tables_->characterToByte[c]);
            else
                bytes.append(text, i, length);
            i += length;
        }
    }
    return bytes.empty() ? std::u16string() : utf16(bytes);
}

}  // namespace tekstush
