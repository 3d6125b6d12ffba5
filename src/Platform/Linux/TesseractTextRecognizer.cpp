#include "Platform/Linux/TesseractTextRecognizer.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <thread>

namespace tekstush {

namespace fs = std::filesystem;

using Languages = std::vector<std::unique_ptr<tesseract::TessBaseAPI>>;

struct TesseractTextRecognizer::Engine {
    // In the order of `languages`; one engine with the library's default language when none was found.
    Languages languages;
};

namespace {

// The engine's parallel sections spin while waiting for their workers, and on a busy machine take many
// times longer than the work done alone. No parallel section opens at level 0.
void oneThread() {
    omp_set_max_active_levels(0);
}

constexpr const char* unavailable = "Распознавание текста недоступно: нет языковых моделей";

// Screenshots carry no resolution; this is what a screen shows.
constexpr int screenResolution = 96;

// A word read with less confidence than this (a certainty of −3 in the engine's terms) may be in
// another language. Words in the wrong script come out far below it, right ones above.
constexpr float confident = 85;
// Readings closer than this say nothing about the language: "ту" and "my" look alike.
constexpr float undecided = 5;

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<Pix, PixDeleter>;

PixPointer clip(Pix* pix, int x, int y, int width, int height) {
    BOX* box = boxCreate(x, y, width, height);
    PixPointer part(pixClipRectangle(pix, box, nullptr));
    boxDestroy(&box);
    if (part) pixSetResolution(part.get(), pixGetXRes(pix), pixGetYRes(pix));
    return part;
}

// Whether a row of an 8-bit picture is one shade, give or take.
bool blankRow(Pix* pix, int y) {
    const l_uint32* line = pixGetData(pix) + std::ptrdiff_t(y) * pixGetWpl(pix);
    int low = 255, high = 0;
    for (int x = 0, width = pixGetWidth(pix); x < width; ++x) {
        const int value = int(GET_DATA_BYTE(line, x));
        low = std::min(low, value);
        high = std::max(high, value);
    }
    return high - low <= 24;
}

// The blank row nearest to `row`, at most `reach` rows away.
std::optional<int> blankRowNear(Pix* pix, int row, int reach) {
    const int height = pixGetHeight(pix);
    for (int d = 0; d <= reach; ++d) {
        if (row - d > 0 && blankRow(pix, row - d)) return row - d;
        if (row + d < height - 1 && blankRow(pix, row + d)) return row + d;
    }
    return std::nullopt;
}

// The usual height of the runs of rows that are not blank — the text lines — from `top` to `bottom`;
// 0 when there are none. Rules and borders are too thin to count.
int lineHeight(Pix* pix, int top, int bottom) {
    std::vector<int> runs;
    int start = -1;
    for (int y = top; y <= bottom; ++y) {
        const bool ink = y < bottom && !blankRow(pix, y);
        if (ink && start < 0) start = y;
        if (!ink && start >= 0) {
            if (y - start >= 4) runs.push_back(y - start);
            start = -1;
        }
    }
    if (runs.empty()) return 0;
    std::nth_element(runs.begin(), runs.begin() + std::ptrdiff_t(runs.size() / 2), runs.end());
    return runs[runs.size() / 2];
}

// Rows at which a picture is cut into bands of about `bandPixels` each, along blank rows; the first is
// 0 and the last the height.
std::vector<int> bandCuts(Pix* pix, std::int64_t bandPixels) {
    const int width = pixGetWidth(pix), height = pixGetHeight(pix);
    const int count = int(std::clamp<std::int64_t>(std::int64_t(width) * height / bandPixels, 1, 8));
    std::vector<int> cuts{0};
    for (int i = 1; i < count; ++i)
        if (const auto row = blankRowNear(pix, height * i / count, height / (2 * count)); row && *row > cuts.back())
            cuts.push_back(*row);
    cuts.push_back(height);
    return cuts;
}

bool hasModel(const fs::path& folder, std::string_view language) {
    std::error_code error;
    return fs::is_regular_file(folder / (std::string(language) + ".traineddata"), error);
}

}  // namespace

TesseractTextRecognizer::TesseractTextRecognizer(std::optional<fs::path> modelFolder)
    : modelFolder_(modelFolder ? std::move(modelFolder) : defaultModelFolder()) {
    // The image library reports every unreadable file on standard error; the caller gets an error value.
    setMsgSeverity(L_SEVERITY_NONE);
}

TesseractTextRecognizer::~TesseractTextRecognizer() = default;

std::optional<fs::path> TesseractTextRecognizer::defaultModelFolder() {
    std::vector<fs::path> candidates;
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) {
        candidates.emplace_back(prefix);
        candidates.emplace_back(fs::path(prefix) / "tessdata");
    }
    candidates.emplace_back("/usr/share/tesseract-ocr/5/tessdata");
    candidates.emplace_back("/usr/share/tesseract-ocr/4.00/tessdata");
    for (const auto& folder : candidates)
        if (languages(folder)) return folder;
    return std::nullopt;
}

std::optional<std::string> TesseractTextRecognizer::languages(const fs::path& modelFolder) {
    std::error_code error;
    if (!fs::is_directory(modelFolder, error)) return std::nullopt;
    std::string list;
    for (std::string_view language : {"rus", "eng", "ukr"}) {
        if (!hasModel(modelFolder, language)) continue;
        if (!list.empty()) list += '+';
        list += language;
    }
    if (list.empty()) return std::nullopt;
    return list;
}

Result<std::vector<std::u16string>> TesseractTextRecognizer::recognize(const fs::path& file) {
    const auto bytes = readFile(file, maximumFileBytes);
    if (!bytes) return failure("Не удалось прочитать изображение");
    const auto* data = reinterpret_cast<const l_uint8*>(bytes->data());
    l_int32 format = 0, width = 0, height = 0, bitsPerSample = 0, samplesPerPixel = 0, colormap = 0;
    if (pixReadHeaderMem(data, bytes->size(), &format, &width, &height, &bitsPerSample, &samplesPerPixel, &colormap) !=
            0 ||
        width < 1 || height < 1)
        return failure("Файл не является изображением");
    if (std::int64_t(width) * height > maximumPixels) return failure("Изображение слишком велико для распознавания");
    PixPointer pix(pixReadMem(data, bytes->size()));
    if (!pix) return failure("Не удалось прочитать изображение");
    if (pixGetXRes(pix.get()) <= 1) pixSetResolution(pix.get(), screenResolution, screenResolution);
    return read(pix.get(), main_, true);
}

int TesseractTextRecognizer::enlargement(int width, int height, int lineHeight) {
    const std::int64_t area = std::int64_t(width) * height;
    int factor = area <= 200'000 ? 3 : area <= 1'200'000 ? 2 : 1;
    // Below about 8 pixels of x-height the engine takes letters for noise.
    if (lineHeight > 0 && lineHeight < 10)
        factor = 3;
    else if (lineHeight > 0 && lineHeight < 15)
        factor = std::max(factor, 2);
    // Time and memory grow with the area read: at most a full-HD screen enlarged twice.
    while (factor > 1 && area * factor * factor > 4 * 1920 * 1080) --factor;
    return factor;
}

void TesseractTextRecognizer::prepare() {
    // Both engines: a screen of text is read by two at once.
    for (Slot* slot : {&main_, &helper_}) {
        std::lock_guard lock(slot->mutex);
        loadEngine(*slot);
    }
}

void TesseractTextRecognizer::loadEngine(Slot& slot) {
    if (slot.tried) return;
    slot.tried = true;
    auto engine = std::make_unique<Engine>();
    const std::string folder = modelFolder_ ? modelFolder_->string() : std::string();
    std::vector<std::string> names;
    if (const auto list = modelFolder_ ? languages(*modelFolder_) : std::nullopt) {
        for (std::size_t start = 0; start <= list->size();) {
            const std::size_t end = std::min(list->find('+', start), list->size());
            names.push_back(list->substr(start, end - start));
            start = end + 1;
        }
    } else {
        names.emplace_back();
    }
    for (const auto& name : names) {
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        // The engine's warnings (an estimated resolution, an empty page) are no business of the log. The
        // setting is one of the library's globals, not the engine's: it is written once, so that engines
        // loading on two threads do not write it at once.
        static std::once_flag quietened;
        std::call_once(quietened, [&] { api->SetVariable("debug_file", "/dev/null"); });
        if (api->Init(modelFolder_ ? folder.c_str() : nullptr, name.empty() ? nullptr : name.c_str(),
                      tesseract::OEM_LSTM_ONLY) == 0)
            engine->languages.push_back(std::move(api));
        else
            Log::clipboard.error("Tesseract could not load the language model {}", name.empty() ? "by default" : name);
    }
    if (!engine->languages.empty()) slot.engine = std::move(engine);
}

namespace {

struct Word {
    int left = 0, top = 0, right = 0, bottom = 0;  // in the picture read
    float confidence = 0;                          // 0–100
    bool fromDictionary = false;
    std::size_t language = 0;
    std::string text;
    int width() const { return right - left; }
};

bool cyrillic(const std::string& text) {
    return std::ranges::any_of(utf16(text), [](char16_t c) { return c >= 0x400 && c < 0x530; });
}

struct Line {
    int top = 0, bottom = 0;
    std::vector<Word> words;
};

// The engine's lines and words after a recognition, moved by (dx, dy).
std::vector<Line> linesRead(tesseract::TessBaseAPI& api, std::size_t language, int dx, int dy) {
    std::vector<Line> lines;
    std::unique_ptr<tesseract::ResultIterator> it{api.GetIterator()};
    if (!it || it->Empty(tesseract::RIL_WORD)) return lines;
    do {
        if (lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            Line line;
            int left = 0, right = 0;
            it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &line.top, &right, &line.bottom);
            line.top += dy;
            line.bottom += dy;
            lines.push_back(std::move(line));
        }
        Word word;
        std::unique_ptr<char[]> text{it->GetUTF8Text(tesseract::RIL_WORD)};
        if (!text || isBlank(utf16(text.get()))) continue;
        word.text = text.get();
        it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom);
        word.left += dx;
        word.right += dx;
        word.top += dy;
        word.bottom += dy;
        word.confidence = it->Confidence(tesseract::RIL_WORD);
        word.fromDictionary = it->WordIsFromDictionary();
        word.language = language;
        lines.back().words.push_back(std::move(word));
    } while (it->Next(tesseract::RIL_WORD));
    return lines;
}

// The better of two readings of the same stretch of a line: words are grouped where their boxes
// overlap, and each group is taken from the reading more confident in it. A group both readings are
// about as sure of takes the language of the nearest group that was clear.
std::vector<Word> better(const std::vector<Word>& one, const std::vector<Word>& other) {
    std::vector<const Word*> all;
    for (const auto* words : {&one, &other})
        for (const auto& word : *words) all.push_back(&word);
    std::ranges::stable_sort(all, {}, [](const Word* w) { return w->left; });
    struct Group {
        std::size_t from, to;
        std::size_t language;
        float lead;
    };
    std::vector<Group> groups;
    for (std::size_t i = 0; i < all.size();) {
        int right = all[i]->right;
        std::size_t j = i + 1;
        for (; j < all.size() && all[j]->left < right; ++j) right = std::max(right, all[j]->right);
        std::vector<std::pair<std::size_t, float>> means;  // language, confidence weighted by width
        for (std::size_t k = i; k < j; ++k) {
            auto at = std::ranges::find(means, all[k]->language, &std::pair<std::size_t, float>::first);
            if (at == means.end()) {
                float sum = 0, width = 0;
                for (std::size_t m = i; m < j; ++m)
                    if (all[m]->language == all[k]->language) {
                        sum += all[m]->confidence * float(std::max(1, all[m]->width()));
                        width += float(std::max(1, all[m]->width()));
                    }
                means.emplace_back(all[k]->language, sum / width);
            }
        }
        std::ranges::sort(means, std::greater{}, &std::pair<std::size_t, float>::second);
        groups.push_back({i, j, means[0].first, means.size() > 1 ? means[0].second - means[1].second : 100.0f});
        i = j;
    }
    std::vector<Word> chosen;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::size_t language = groups[g].language;
        if (groups[g].lead < undecided) {
            for (std::size_t d = 1; d < groups.size(); ++d) {
                if (g >= d && groups[g - d].lead >= undecided) {
                    language = groups[g - d].language;
                    break;
                }
                if (g + d < groups.size() && groups[g + d].lead >= undecided) {
                    language = groups[g + d].language;
                    break;
                }
            }
            if (std::none_of(all.begin() + std::ptrdiff_t(groups[g].from), all.begin() + std::ptrdiff_t(groups[g].to),
                             [&](const Word* w) { return w->language == language; }))
                language = groups[g].language;
        }
        for (std::size_t k = groups[g].from; k < groups[g].to; ++k)
            if (all[k]->language == language) chosen.push_back(*all[k]);
    }
    return chosen;
}

// The words of a stretch of a line read again by the engine of `language`, as one line. Its height is
// the line's: a word's box can reach into the next line. On a light background the stretch gets white
// margins above and below: the engine scales the line, with a margin of its own, to a fixed height,
// and where the cut leaves no room for that margin the letters come out taller and cost a sixth more.
std::vector<Word> readAgain(tesseract::TessBaseAPI& api, std::size_t language, Pix* pix, bool onWhite, const Line& line,
                            const std::vector<Word>& words) {
    int left = words.front().left, right = words.back().right, top = line.top, bottom = line.bottom;
    for (const auto& word : words) {
        left = std::min(left, word.left);
        right = std::max(right, word.right);
    }
    const int pad = std::max(2, (bottom - top) / 4);
    left = std::max(0, left - pad);
    top = std::max(0, top - pad);
    right = std::min(pixGetWidth(pix), right + pad);
    bottom = std::min(pixGetHeight(pix), bottom + pad);
    if (right <= left || bottom <= top) return {};
    PixPointer part = clip(pix, left, top, right - left, bottom - top);
    const int margin = onWhite ? pad : 0;
    if (part && margin > 0) {
        part.reset(pixAddBlackOrWhiteBorder(part.get(), 0, 0, margin, margin, L_GET_WHITE_VAL));
        if (part) pixSetResolution(part.get(), pixGetXRes(pix), pixGetYRes(pix));
    }
    if (!part) return {};
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    api.SetImage(part.get());
    std::vector<Word> read;
    if (api.Recognize(nullptr) == 0)
        for (auto& line : linesRead(api, language, left, top - margin))
            read.insert(read.end(), std::make_move_iterator(line.words.begin()),
                        std::make_move_iterator(line.words.end()));
    api.Clear();
    return read;
}

// The lines of a picture as the engine of the language tried first reads them.
Result<std::vector<Line>> firstReading(const Languages& languages, std::size_t first, Pix* pix) {
    auto& api = *languages[std::min(first, languages.size() - 1)];
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(pix);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        return failure("Распознавание текста не удалось");
    }
    auto lines = linesRead(api, std::min(first, languages.size() - 1), 0, 0);
    api.Clear();
    return lines;
}

// Words read badly are read again in the other languages, in their order. A line mostly read badly is
// read again whole; otherwise each stretch of doubtful words, with the short or unknown words next to
// it (a word in another script can look like one: "Раск ту" for "Pack my"). `onWhite`: the picture
// is known to be dark on light.
void mend(Line& line, const Languages& languages, std::size_t first, Pix* pix, bool onWhite) {
    const std::size_t count = languages.size();
    first = std::min(first, count - 1);
    const auto doubtful = [](const Word& word) { return word.confidence < confident; };
    const auto weak = [](const Word& word) {
        return !word.fromDictionary || utf16(word.text).size() <= 3 || word.confidence < confident + undecided;
    };
    auto& words = line.words;
    for (std::size_t language = 0; language < count; ++language) {
        if (language == first) continue;
        int bad = 0, all = 0;
        for (const auto& word : words) {
            all += word.width();
            if (doubtful(word)) bad += word.width();
        }
        if (bad == 0) break;
        if (2 * bad >= all) {
            words = better(words, readAgain(*languages[language], language, pix, onWhite, line, words));
            continue;
        }
        std::vector<Word> mended;
        for (std::size_t i = 0; i < words.size();) {
            if (!doubtful(words[i])) {
                mended.push_back(words[i++]);
                continue;
            }
            std::size_t from = i, to = i;
            while (to < words.size() && doubtful(words[to])) ++to;
            const std::size_t end = to;
            while (from > 0 && !mended.empty() && weak(words[from - 1])) --from, mended.pop_back();
            if (from == i && from > 0 && !mended.empty()) --from, mended.pop_back();
            while (to < words.size() && weak(words[to])) ++to;
            if (to == end && to < words.size()) ++to;
            const std::vector<Word> stretch(words.begin() + std::ptrdiff_t(from), words.begin() + std::ptrdiff_t(to));
            const auto chosen = better(stretch, readAgain(*languages[language], language, pix, onWhite, line, stretch));
            mended.insert(mended.end(), chosen.begin(), chosen.end());
            i = to;
        }
        words = std::move(mended);
        // A word of a language with the same letters reads confidently with a letter or two wrong
        // ("своею" for "своєю"): once one is found, the whole line is read again in that language.
        const auto won = [&](const Word& w) { return w.language == language && cyrillic(w.text); };
        const auto kept = [&](const Word& w) { return w.language != language && cyrillic(w.text); };
        if (std::ranges::any_of(words, won) && std::ranges::any_of(words, kept)) {
            auto again = readAgain(*languages[language], language, pix, onWhite, line, words);
            std::erase_if(words, [&](const Word& w) { return w.language == language; });
            words = better(words, again);
        }
    }
}

// The lines' texts; `characters` counts the characters read in each language.
std::vector<std::u16string> texts(const std::vector<Line>& lines, std::vector<std::size_t>& characters) {
    std::vector<std::u16string> texts;
    for (const auto& line : lines) {
        std::string text;
        for (const auto& word : line.words) {
            if (!text.empty()) text += ' ';
            text += word.text;
            if (word.language >= characters.size()) characters.resize(word.language + 1);
            characters[word.language] += word.text.size();
        }
        if (!text.empty()) texts.push_back(utf16(text));
    }
    return texts;
}

}  // namespace

Result<std::vector<std::u16string>> TesseractTextRecognizer::recognizeImage(const PixelImage& image) {
    if (image.isEmpty()) return std::vector<std::u16string>{};
    if (std::int64_t(image.width()) * image.height() > maximumPixels)
        return failure("Изображение слишком велико для распознавания");
    // Grey is what the engine reads anyway; making it here spares a copy in colour.
    PixPointer grey(pixCreate(image.width(), image.height(), 8));
    if (!grey) return failure("Не хватает памяти для распознавания");
    const int wpl = pixGetWpl(grey.get());
    l_uint32* rows = pixGetData(grey.get());
    const std::uint32_t* from = image.data();
    std::uint64_t sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        l_uint32* line = rows + std::ptrdiff_t(y) * wpl;
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t p = *from++;
            const std::uint32_t value = (((p >> 16) & 0xff) * 77 + ((p >> 8) & 0xff) * 150 + (p & 0xff) * 29) >> 8;
            SET_DATA_BYTE(line, x, value);
            sum += value;
        }
    }
    // Light text on a dark theme is turned dark on light here, once, instead of the engine trying every
    // doubtful line both ways.
    if (sum < std::uint64_t(image.width()) * std::uint64_t(image.height()) * 110) pixInvert(grey.get(), grey.get());

    // A large picture is cut into bands along blank rows, read by two engines at once (each uses one
    // core); each band is enlarged as much as its own text needs.
    const std::int64_t area = std::int64_t(image.width()) * image.height();
    const std::vector<int> cuts =
        area > splitPixels ? bandCuts(grey.get(), splitPixels / 3) : std::vector<int>{0, image.height()};
    const std::size_t bands = cuts.size() - 1;
    // Each worker reads whole bands while there are any, then mends lines of the bands read, a line at a
    // time, so that neither waits long for the other at the end: a band's re-reads cost half its first
    // reading again.
    struct Band {
        PixPointer pix;
        Result<std::vector<Line>> lines{std::vector<Line>{}};
    };
    std::vector<Band> parts(bands);
    const std::size_t first = lastLanguage_;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t nextBand = 0, reading = 0;
    std::deque<std::pair<std::size_t, std::size_t>> toMend;  // band, line
    auto work = [&](Slot& slot) {
        std::lock_guard engineLock(slot.mutex);
        loadEngine(slot);
        oneThread();
        if (slot.engine)
            for (auto& api : slot.engine->languages) api->SetVariable("tessedit_do_invert", "0");
        std::unique_lock lock(mutex);
        for (;;) {
            if (nextBand < bands) {
                const std::size_t i = nextBand++;
                ++reading;
                lock.unlock();
                const int top = cuts[i], height = cuts[i + 1] - cuts[i];
                const int factor = enlargement(image.width(), image.height(), lineHeight(grey.get(), top, cuts[i + 1]));
                Band& band = parts[i];
                band.pix =
                    bands == 1 ? PixPointer(pixClone(grey.get())) : clip(grey.get(), 0, top, image.width(), height);
                if (band.pix && factor > 1)
                    band.pix.reset(pixScaleGrayLI(band.pix.get(), float(factor), float(factor)));
                if (!band.pix) {
                    band.lines = failure("Не хватает памяти для распознавания");
                } else if (!slot.engine) {
                    band.lines = failure(unavailable);
                } else {
                    pixSetResolution(band.pix.get(), screenResolution * factor, screenResolution * factor);
                    band.lines = firstReading(slot.engine->languages, first, band.pix.get());
                }
                lock.lock();
                --reading;
                if (band.lines)
                    for (std::size_t j = 0; j < band.lines->size(); ++j) toMend.emplace_back(i, j);
                changed.notify_all();
            } else if (!toMend.empty() && slot.engine) {
                const auto [i, j] = toMend.front();
                toMend.pop_front();
                lock.unlock();
                mend((*parts[i].lines)[j], slot.engine->languages, first, parts[i].pix.get(), true);
                lock.lock();
            } else if (reading > 0) {
                changed.wait(lock);
            } else {
                break;
            }
        }
    };
    if (bands > 1) {
        std::thread helper([&] { work(helper_); });
        work(main_);
        helper.join();
    } else {
        work(main_);
    }
    std::vector<Line> lines;
    for (auto& band : parts) {
        if (!band.lines) return std::unexpected(band.lines.error());
        lines.insert(lines.end(), std::make_move_iterator(band.lines->begin()),
                     std::make_move_iterator(band.lines->end()));
    }
    std::vector<std::size_t> characters;
    auto found = texts(lines, characters);
    noteLanguages(characters);
    return found;
}

Result<std::vector<std::u16string>> TesseractTextRecognizer::read(Pix* pix, Slot& slot, bool triesInverted) {
    std::lock_guard lock(slot.mutex);
    loadEngine(slot);
    if (!slot.engine) return failure(unavailable);
    oneThread();
    for (auto& api : slot.engine->languages) api->SetVariable("tessedit_do_invert", triesInverted ? "1" : "0");
    const std::size_t first = lastLanguage_;
    auto lines = firstReading(slot.engine->languages, first, pix);
    if (!lines) return std::unexpected(lines.error());
    for (auto& line : *lines) mend(line, slot.engine->languages, first, pix, false);
    std::vector<std::size_t> characters;
    auto found = texts(*lines, characters);
    noteLanguages(characters);
    return found;
}

void TesseractTextRecognizer::noteLanguages(const std::vector<std::size_t>& characters) {
    if (const auto most = std::ranges::max_element(characters); most != characters.end() && *most > 0)
        lastLanguage_ = std::size_t(most - characters.begin());
}

}  // namespace tekstush
