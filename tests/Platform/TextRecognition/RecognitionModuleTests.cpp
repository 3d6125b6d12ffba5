// The engines as the program gets them: from the module the build puts beside it, or an honest
// failure without it.

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Platform/Linux/RecognitionModule.h"
#include "Platform/TextRecognition/CharacterAccuracy.h"
#include "Platform/TextRecognition/RenderedText.h"

// Has to stand before the ZXing headers, which look at it while they are being included.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <thread>

namespace tekstush {
namespace {

std::shared_ptr<ProgramModule> module(const std::filesystem::path& file) {
    return std::make_shared<ProgramModule>(file, RecognitionModuleEntry::entryName, sizeof(RecognitionModuleEntry));
}

TEST(RecognitionModule, ReadsTextAndCodesThroughTheBuiltModule) {
    auto log = std::make_shared<CapturingLogSink>();
    // Set before the module is opened, because the loading message is counted at the end.
    setLogSink(log);
    const auto shared = module(TEKSTUSH_RECOGNITION_MODULE);
    const auto text = RecognitionModule::textRecognizer(shared)->recognizeImage(
        testing::renderedTextPicture({"Съешь же ещё этих мягких французских булок."}, 18));
    ASSERT_TRUE(text) << text.error().message;
    ASSERT_EQ(text->size(), 1u);
    // The sentence has 43 characters, so a single wrong one gives 1 - 1/43 = 0.977, below the
    // limit. In effect the line must be read without a mistake.
    EXPECT_GE(testing::characterAccuracy(text->front(), u"Съешь же ещё этих мягких французских булок."), 0.98)
        << utf8(text->front());

    // A size of 0 x 0 asks for the smallest picture, one pixel per module, with a margin of 4
    // modules on each side. It is enlarged by hand below.
    const auto code = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                          .setEncoding(ZXing::CharacterSet::UTF8)
                          .setMargin(4)
                          .encode("ёлка 1904", 0, 0);
    constexpr int scale = 4;
    const int side = code.width() * scale;
    // Starts all white, and only dark modules are painted. With a scale of 4, pixels 4 to 7 of a
    // row all look up module 1.
    std::vector<std::uint32_t> pixels(std::size_t(side) * side, 0xffffffff);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (code.get(x / scale, y / scale)) pixels[std::size_t(y) * side + x] = 0xff000000;
    const auto codes = RecognitionModule::barcodeReader(shared)->read(PixelImage(side, side, std::move(pixels)));
    ASSERT_TRUE(codes) << codes.error().message;
    EXPECT_EQ(*codes, std::vector<std::u16string>{u"ёлка 1904"});
    // Both engines came from one opening of the module.
    EXPECT_EQ(
        std::ranges::count_if(log->entries(), [](const auto& e) { return e.message.starts_with("Loaded module"); }), 1);
    setLogSink(nullptr);
}

TEST(RecognitionModule, WithoutTheModuleEveryReadFailsWithTheReason) {
    auto log = std::make_shared<CapturingLogSink>();
    setLogSink(log);
    const auto missing =
        module(std::filesystem::path(::testing::TempDir()) / "no-such-folder" / RecognitionModuleEntry::fileName);
    const auto text = RecognitionModule::textRecognizer(missing);
    const auto codes = RecognitionModule::barcodeReader(missing);
    const PixelImage picture(20, 20, std::vector<std::uint32_t>(400, 0xffffffff));
    // The second round checks that a failed opening stays a plain failure. Both rounds together
    // make eight calls through the two engines, yet the log must name the missing module only
    // once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto lines = text->recognizeImage(picture);
        ASSERT_FALSE(lines);
        EXPECT_EQ(lines.error().message, "Не найден модуль программы libtekstush-recognition.so");
        EXPECT_FALSE(text->recognize("/nonexistent.png"));
        text->prepare();
        ASSERT_FALSE(codes->read(picture));
    }
    EXPECT_EQ(std::ranges::count_if(log->entries(), [](const auto& e) { return e.message.ends_with("is missing"); }),
              1);
    setLogSink(nullptr);
}

// The module runs the engine's OpenMP regions itself: every section of a region once, in order, in the
// calling thread, a region inside a section included.
struct Regions {
    // The three entry points stay first and in this order, because the test fills them in by
    // position. Their signatures must match the functions looked up by name, since the casts there
    // check nothing.
    void (*sections)(void (*)(void*), void*, unsigned, unsigned, unsigned);
    unsigned (*next)();
    void (*parallel)(void (*)(void*), void*, unsigned, unsigned);
    std::vector<std::pair<int, unsigned>> seen;  // depth, section
    // Taken when the struct is created, which makes it the test's own thread to compare with.
    std::thread::id thread = std::this_thread::get_id();
    bool elsewhere = false;
    int depth = 0;
};

void sectionsBody(void* data) {
    auto& r = *static_cast<Regions*>(data);
    r.elsewhere |= std::this_thread::get_id() != r.thread;
    // next() hands out section numbers from 1 and returns 0 when the region has none left.
    for (unsigned section = r.next(); section != 0; section = r.next()) {
        r.seen.emplace_back(r.depth, section);
        // Opens a second region in the middle of the first. The depth check keeps the inner
        // region's own section 2 from opening another without end. Afterwards the outer region has
        // to carry on with section 3, so its position must survive the inner one.
        if (r.depth == 0 && section == 2) {
            ++r.depth;
            r.sections(sectionsBody, &r, 4, 2, 0);
            --r.depth;
        }
    }
}

TEST(RecognitionModule, RunsEachParallelSectionOnceInTheCallingThread) {
    // RTLD_LOCAL keeps the module's symbols out of the global scope, so the functions are looked
    // up through this handle.
    void* handle = dlopen(TEKSTUSH_RECOGNITION_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(handle) << dlerror();
    Regions r{reinterpret_cast<decltype(Regions::sections)>(dlsym(handle, "GOMP_parallel_sections")),
              reinterpret_cast<decltype(Regions::next)>(dlsym(handle, "GOMP_sections_next")),
              reinterpret_cast<decltype(Regions::parallel)>(dlsym(handle, "GOMP_parallel"))};
    ASSERT_TRUE(r.sections && r.next && r.parallel);
    // Asks for 4 threads, but the body must run just once, leaving a single {-1, 0}. The plus
    // turns the lambda into a plain function pointer.
    r.parallel(
        +[](void* data) { static_cast<Regions*>(data)->seen.emplace_back(-1, 0); }, &r, 4, 0);
    r.sections(sectionsBody, &r, 4, 3, 0);
    // Outer sections 1 and 2 come first, then the inner region's 1 and 2 at depth 1, and last the
    // outer section 3.
    EXPECT_EQ(r.seen, (std::vector<std::pair<int, unsigned>>{{-1, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {0, 3}}));
    EXPECT_FALSE(r.elsewhere);
    // With no region running there is nothing to hand out.
    EXPECT_EQ(r.next(), 0u);
    // The function pointers in r lead into the module, so they must not be called after this.
    dlclose(handle);
}

}  // namespace
}  // namespace tekstush
