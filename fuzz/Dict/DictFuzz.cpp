// A DICT database is outside input (the user installs it): any index with any dictzip or plain data gives
// articles no longer than the index allows, or a failure, and never reads outside the files.
// The input is the index, the part break, then the data: dictzip when it starts as gzip does, else plain.

#include "Core/Panel/DictDatabase.h"
#include "FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace tekstush;

namespace {

void checkArticles(const DictDatabase& database, std::string_view headword) {
    if (const auto articles = database.articles(headword))
        for (const auto& article : *articles)
            if (article.size() > DictDatabase::largestArticle) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const auto [index, data] = fuzz::twoParts(bytes, size);

    // The in-memory reader over ranges named by the index's numbers.
    for (std::size_t start = 0, line = 0; start < index.size() && line < 16; ++line) {
        std::size_t end = index.find('\n', start);
        if (end == std::string_view::npos) end = index.size();
        const std::string_view text = index.substr(start, end - start);
        start = end + 1;
        const auto first = text.find('\t');
        const auto second = first == std::string_view::npos ? first : text.find('\t', first + 1);
        if (second == std::string_view::npos) continue;
        const auto offset = decodeDictNumber(text.substr(first + 1, second - first - 1));
        const auto length = decodeDictNumber(text.substr(second + 1));
        if (!offset || !length || *length > DictDatabase::largestArticle) continue;
        if (const auto article = readDictzip(data, *offset, *length); article && article->size() != *length)
            std::abort();
    }

    // The files as the database opens them, asked for the index's headwords and a few others.
    const fuzz::ScratchFolder folder;
    const auto base = folder.path() / "db";
    fuzz::writeBytes(base.string() + ".index", index);
    const bool zipped = data.size() >= 2 && data[0] == '\x1f' && data[1] == '\x8b';
    fuzz::writeBytes(base.string() + (zipped ? ".dict.dz" : ".dict"), data);
    const DictDatabase database(base);
    for (const char* word : {"cat", "a", "00databaseinfo", ""}) checkArticles(database, word);
    for (std::size_t start = 0, line = 0; start < index.size() && line < 8; ++line) {
        const std::size_t tab = index.find('\t', start);
        if (tab == std::string_view::npos) break;
        checkArticles(database, index.substr(start, tab - start));
        start = index.find('\n', tab);
        if (start == std::string_view::npos) break;
        ++start;
    }
    return 0;
}
