/*
 * Turns a JSON document of per-language byte tables into models and scores words against them.
 * Loading decodes each table from base64 and builds the alphabet and folding maps; one malformed
 * entry rejects the whole document, and the file loader then returns an empty map. Scoring
 * lower-cases a word, turns its characters into alphabet indices and averages the table values of
 * successive triples. The alphabet has to be set before the table is checked, since it fixes the
 * table's dimensions.
 */
#include "Core/LayoutSwitch/LayoutTrigramModel.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Resources.h"
#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"

#include <array>

namespace tekstush {
namespace {

constexpr std::size_t maximumFileBytes = 16u << 20;

// The length must be a multiple of 4, and whitespace or another character outside the alphabet
// gives none. Four characters carry 24 bits: "TWE=" has the values 19, 22, 4 and a padding 0,
// which yields the bytes 77 and 97 and drops the third.
std::optional<std::string> base64Decode(std::string_view text) {
    static const std::array<int, 256> values = [] {
        std::array<int, 256> v{};
        v.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(alphabet[i])] = i;
        return v;
    }();
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int quad[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only in the last two places of the last group; after one "=",
            // anything but another "=" is refused by the branch below.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                quad[k] = 0;
                ++padding;
            } else if (padding > 0 || (quad[k] = values[static_cast<unsigned char>(c)]) < 0) {
                return std::nullopt;
            }
        }
        const std::uint32_t bits = quad[0] << 18 | quad[1] << 12 | quad[2] << 6 | quad[3];
        out.push_back(static_cast<char>(bits >> 16));
        if (padding < 2) out.push_back(static_cast<char>(bits >> 8 & 0xFF));
        if (padding < 1) out.push_back(static_cast<char>(bits & 0xFF));
    }
    return out;
}

}  // namespace

void LayoutTrigramModel::setAlphabet(std::u16string_view alphabet) {
    indices_.clear();
    longIndices_.clear();
    const auto list = characters(alphabet);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const char32_t c = singleScalar(list[i]);
        if (c == multiScalar)
            longIndices_[std::u16string(list[i])] = static_cast<int>(i + 1);
        else
            indices_[c] = static_cast<int>(i + 1);
    }
    // Counts list entries, not distinct characters, so a repeated one still takes up a row of the
    // table.
    size = list.size() + 1;
}

// Only the first character of each key and value is used. A pair that is not single scalars on
// both sides goes to the string map, and one such pair makes `score` take the string path for
// every character.
void LayoutTrigramModel::setFolding(const std::vector<std::pair<std::u16string, std::u16string>>& pairs) {
    folding_.clear();
    longFolding_.clear();
    for (const auto& [key, value] : pairs) {
        if (key.empty() || value.empty()) continue;
        const auto from = characters(key).front();
        const auto to = characters(value).front();
        const char32_t f = singleScalar(from);
        const char32_t t = singleScalar(to);
        // Two keys with the same first character: the first pair read stands.
        if (f != multiScalar && t != multiScalar)
            folding_.try_emplace(f, t);
        else
            longFolding_.try_emplace(std::u16string(from), std::u16string(to));
    }
}

char32_t LayoutTrigramModel::folded(char32_t c) const {
    const auto it = folding_.find(c);
    return it == folding_.end() ? c : it->second;
}

int LayoutTrigramModel::index(char32_t c) const {
    const auto it = indices_.find(c);
    return it == indices_.end() ? -1 : it->second;
}

int LayoutTrigramModel::index(std::u16string_view character) const {
    std::u16string key(character);
    if (const auto f = longFolding_.find(key); f != longFolding_.end()) key = f->second;
    const char32_t single = singleScalar(key);
    if (single != multiScalar) return index(folded(single));
    const auto it = longIndices_.find(key);
    return it == longIndices_.end() ? -1 : it->second;
}

// A two-letter word with indices 1 and 2 has the windows (0,0,1), (0,1,2) and (1,2,0), so its sum
// is divided by 3. The word is lower-cased first, so capitals in the alphabet would not be found.
double LayoutTrigramModel::score(std::u16string_view word) const {
    const std::u16string lower = lowercased(word);
    const auto chars = characters(lower);
    const double byteLog2 = minimumLog2 / 255.0;
    double total = 0;
    long count = 0;
    bool anyPart = false;
    // Windows slide over [0, 0, known indices..., 0]; only the last two indices are needed.
    std::size_t a = 0, b = 0;
    bool inPart = false;
    auto window = [&](std::size_t c) {
        // Flat index into a cube. All three indices are below `size`, so the largest result is
        // size³ − 1, inside a table whose length `load` has checked.
        total += byteLog2 * table[(a * size + b) * size + c];
        ++count;
        a = b;
        b = c;
    };
    // Closes a part with a boundary window and clears the context, so letters on two sides of a
    // hyphen share no window. A leading or doubled hyphen adds nothing.
    auto endPart = [&] {
        if (inPart) window(0);
        inPart = false;
        a = b = 0;
    };
    for (std::u16string_view ch : chars) {
        if (ch == u"-") {
            endPart();
            continue;
        }
        inPart = anyPart = true;
        const char32_t single = singleScalar(ch);
        const int i = single != multiScalar && longFolding_.empty() ? index(folded(single)) : index(ch);
        if (i < 0) {
            // The penalty leaves `a` and `b` alone, so the neighbours are scored as if adjacent:
            // "a", an unknown character and "b" give three windows and one penalty, divided by 4.
            total += unknownCharacterLog2;
            ++count;
        } else {
            window(static_cast<std::size_t>(i));
        }
    }
    endPart();
    // Empty or made of hyphens alone: returning here avoids dividing zero by zero.
    if (!anyPart) return minimumLog2;
    return total / static_cast<double>(count);
}

std::expected<LayoutTrigramModels, std::string> LayoutTrigramModel::load(std::string_view data) {
    const std::optional<Json> json = parseJson(data, maximumFileBytes);
    if (!json || !json->is_object()) return std::unexpected("not a JSON object");
    const auto number = [&](const char* key) -> std::optional<double> {
        const auto it = json->find(key);
        if (it == json->end() || !it->is_number()) return std::nullopt;
        return it->get<double>();
    };
    const auto version = json->find("version");
    if (version == json->end() || !version->is_number_integer())
        return std::unexpected("missing or invalid \"version\"");
    const std::optional<double> minimumLog2 = number("minimumLog2");
    const std::optional<double> unknownLog2 = number("unknownCharacterLog2");
    if (!minimumLog2 || !unknownLog2) return std::unexpected("missing or invalid log2 limits");
    const auto languages = json->find("languages");
    if (languages == json->end() || !languages->is_array()) return std::unexpected("missing or invalid \"languages\"");

    LayoutTrigramModels models;
    for (const Json& entry : *languages) {
        if (!entry.is_object()) return std::unexpected("a language entry is not an object");
        const auto field = [&](const char* key) { return entry.find(key); };
        const auto language = field("language"), alphabet = field("alphabet"), folding = field("folding"),
                   mean = field("mean"), table = field("table");
        if (language == entry.end() || !language->is_string() || alphabet == entry.end() || !alphabet->is_string() ||
            folding == entry.end() || !folding->is_object() || mean == entry.end() || !mean->is_number() ||
            table == entry.end() || !table->is_string())
            return std::unexpected("a language entry lacks a field or has one of the wrong type");
        std::vector<std::pair<std::u16string, std::u16string>> pairs;
        for (const auto& [key, value] : folding->items()) {
            if (!value.is_string()) return std::unexpected("a folding value is not a string");
            pairs.emplace_back(utf16(key), utf16(value.get<std::string>()));
        }
        const std::optional<std::string> bytes = base64Decode(table->get<std::string>());
        if (!bytes) return std::unexpected("a table is not base64");

        const std::string code = language->get<std::string>();
        const std::optional<LayoutLanguage> parsed = code == "en" || code == "ru" ? layoutLanguage(code) : std::nullopt;
        // Skipped only after its fields, folding and base64 were checked, so a malformed entry in
        // another language still fails the load.
        if (!parsed) continue;
        LayoutTrigramModel model;
        model.language = *parsed;
        model.mean = mean->get<double>();
        model.minimumLog2 = *minimumLog2;
        model.unknownCharacterLog2 = *unknownLog2;
        model.setAlphabet(utf16(alphabet->get<std::string>()));
        // `setAlphabet` has just set `size`: 26 letters need 27³ = 19683 bytes. `score` indexes
        // the table without a bounds check and relies on this.
        if (bytes->size() != model.size * model.size * model.size)
            return std::unexpected("wrongTableSize(" + code + ")");
        // The conversion to an unsigned byte maps negative chars to 128 … 255, so the values do
        // not depend on whether char is signed.
        model.table.assign(bytes->begin(), bytes->end());
        model.setFolding(pairs);
        models.insert_or_assign(*parsed, std::move(model));
    }
    return models;
}

LayoutTrigramModels LayoutTrigramModel::loadFile(const std::filesystem::path& path) {
    const auto data = readResource(path, maximumFileBytes, Log::layout, "LayoutModel.json", "trigram checks are off");
    if (!data) return {};
    auto models = load(*data);
    if (!models) {
        Log::layout.error("LayoutModel.json could not be read: {}", models.error());
        return {};
    }
    return std::move(*models);
}

const LayoutTrigramModels& LayoutTrigramModel::bundled() {
    // An empty result is kept like any other, so after a failed load the file is not tried again
    // during the run.
    static const auto& models = keptForTheRun(loadFile(resourceFile("LayoutModel.json")));
    return models;
}

}  // namespace tekstush
