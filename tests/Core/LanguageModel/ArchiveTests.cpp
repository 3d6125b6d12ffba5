/*
 * Tests the language model's path onto the disk: decoding the manifest, checking free space and
 * checksum, installing the archive and recognising what is installed. Everything happens in
 * temporary folders with a three-byte "archive" and a fake extractor that supplies a prepared set
 * of files. An install checks size, then checksum, then unpacks and looks at the contents, and
 * only a model that passes replaces the old one. The failure tests rely on that order and on the
 * old model surviving each refusal.
 */
#include "ModelFixture.h"

#include "Core/LanguageModel/LanguageModelArchive.h"
#include "Platform/Fake/FakeArchiveExtractor.h"

#include <sys/stat.h>

using namespace tekstush;
using namespace tekstush::testing;
namespace fs = std::filesystem;

namespace {

// The SHA-256 of the text "abc", in the lower case that sha256 returns.
constexpr const char* abcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// The size 3 matches the downloaded "abc". The digest is in capitals on purpose: an install must
// accept it although the computed one is in lower case.
LanguageModelArchive manifest(std::string revision = "2024-05") {
    return {"https://example.org/model.zip", 3, 700'000'000,
            "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", std::move(revision)};
}

std::map<std::string, std::string> modelFiles(std::string revision) {
    return {{"revision.txt", revision + "\n"},
            {"RuGPT3Small.mlmodelc/", ""},
            {"RuGPT3Small.mlmodelc/weights.bin", "new weights"},
            {"vocab.json", "{}"},
            {"merges.txt", ""}};
}

void writeModel(const fs::path& directory, const std::string& revision) {
    // The map is sorted by byte value, so the folder with the capital "R" is created before the
    // files around it and before the weights inside it.
    for (const auto& [name, contents] : modelFiles(revision)) {
        if (name.ends_with('/'))
            fs::create_directories(directory / name);
        else
            writeText(directory / name, contents);
    }
}

// Everything a successful install needs: a download that fits the manifest and an extractor
// holding the right revision. Tests spoil one part of it to get a particular failure.
struct Installation {
    // Declared first because the folder's path is taken from it; it is also destroyed last.
    TemporaryFolder temporary;
    LanguageModelFolder folder{temporary.path() / "Tekstush"};
    FakeArchiveExtractor extractor;

    Installation() {
        fs::create_directories(folder.root());
        writeText(folder.downloadFile(), "abc");
        extractor.files = modelFiles("2024-05");
    }
    Result<fs::path> install(const LanguageModelArchive& archive = manifest()) {
        return folder.install(folder.downloadFile(), archive, extractor);
    }
    // True if either the download or the partial folder is still there; an install must clear
    // both, whether it succeeds or fails.
    bool leftovers() const { return fs::exists(folder.downloadFile()) || fs::exists(folder.partialDirectory()); }
};

}  // namespace

TEST(LanguageModelArchive, ManifestDecoding) {
    const auto decoded = LanguageModelArchive::decode(manifest().encode());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, manifest());
    // In turn: a missing url, a size given as text, a fractional size, a revision given as a
    // number, an array instead of an object, and text that is not JSON. Nothing is converted or
    // filled in.
    const char* invalid[] = {
        R"({"size": 3, "unpackedSize": 4, "sha256": "ab", "revision": "r"})",
        R"({"url": "https://x/m.zip", "size": "3", "unpackedSize": 4, "sha256": "ab", "revision": "r"})",
        R"({"url": "https://x/m.zip", "size": 3.5, "unpackedSize": 4, "sha256": "ab", "revision": "r"})",
        R"({"url": "https://x/m.zip", "size": 3, "unpackedSize": 4, "sha256": "ab", "revision": 7})",
        R"(["url"])",
        "not json",
    };
    for (const char* json : invalid) EXPECT_EQ(LanguageModelArchive::decode(json), std::nullopt) << json;

    TemporaryFolder resources;
    // A missing file gives the same empty result as an unreadable manifest.
    EXPECT_EQ(LanguageModelArchive::read(resources.path() / "LanguageModelArchive.json"), std::nullopt);
    writeText(resources.path() / "LanguageModelArchive.json", manifest().encode());
    EXPECT_EQ(LanguageModelArchive::read(resources.path() / "LanguageModelArchive.json"), manifest());
}

TEST(LanguageModelArchive, Texts) {
    using E = LanguageModelInstallError;
    // The missing space is rounded to whole megabytes, so 1,500,000 bytes read as 2. Code 404 has
    // a text of its own, while 500 appears as a number in the general one.
    const struct {
        E error;
        std::string text;
    } cases[] = {
        {E::notEnoughSpace(1'500'000), "Не хватает места на диске: освободите ещё 2 МБ"},
        {E::server(404), "На сайте нет этой нейросети — видимо, её ещё не выложили. Попробуйте позже"},
        {E::server(500), "Сайт не отдал нейросеть (код 500). Попробуйте позже"},
        {E::incomplete(), "Нейросеть скачалась не целиком — попробуйте ещё раз"},
        {E::damaged(), "Скачанный архив повреждён: контрольная сумма не сходится. Попробуйте ещё раз"},
        {E::unpackFailed(), "Не получилось распаковать архив нейросети"},
        {E::wrongModel(), "В архиве не та нейросеть, что нужна этой версии"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.errorDescription(), c.text);

    // A megabyte is 1,000,000 bytes here: 734,003,200 gives 734, where units of 1,048,576 would
    // give 700. Halves round up, and the result never goes below 1, even for zero or a negative
    // size.
    const struct {
        std::int64_t bytes;
        std::string text;
    } sizes[] = {{0, "1 МБ"},
                 {-5, "1 МБ"},
                 {1'499'999, "1 МБ"},
                 {1'500'000, "2 МБ"},
                 {734'003'200, "734 МБ"},
                 {12'345'678'901, "12346 МБ"}};
    for (const auto& s : sizes) EXPECT_EQ(LanguageModelSize::text(s.bytes), s.text) << s.bytes;
}

TEST(LanguageModelFolder, ModelCheck) {
    TemporaryFolder temporary;
    const LanguageModelFolder folder(temporary.path());
    EXPECT_EQ(folder.installedDirectory("r1"), std::nullopt);
    // Outdated means that something is there but unusable; an absent model is not outdated.
    EXPECT_FALSE(folder.hasOutdatedModel("r1"));

    writeModel(folder.modelDirectory(), "r1");
    // Spaces and line breaks around the revision are ignored, but its letter case is not, as "R1"
    // shows below.
    writeText(folder.modelDirectory() / "revision.txt", "  r1 \n\n");
    EXPECT_EQ(folder.installedDirectory("r1"), folder.modelDirectory());
    EXPECT_FALSE(folder.hasOutdatedModel("r1"));
    EXPECT_EQ(folder.installedDirectory("R1"), std::nullopt);
    EXPECT_TRUE(folder.hasOutdatedModel("r2"));

    for (const char* name : {"merges.txt", "vocab.json", "RuGPT3Small.mlmodelc"}) {
        // Written afresh in each round, which puts back the item removed in the round before, so
        // exactly one is missing.
        writeModel(folder.modelDirectory(), "r1");
        fs::remove_all(folder.modelDirectory() / name);
        EXPECT_EQ(folder.installedDirectory("r1"), std::nullopt) << name;
        // The revision still matches; an incomplete model counts as outdated all the same.
        EXPECT_TRUE(folder.hasOutdatedModel("r1")) << name;
    }
    fs::remove_all(folder.modelDirectory());
    // A plain file in the model's place also counts as outdated, and remove must be able to delete
    // it.
    writeText(folder.modelDirectory(), "a file where the folder belongs");
    EXPECT_TRUE(folder.hasOutdatedModel("r1"));
    ASSERT_TRUE(folder.remove());
    EXPECT_FALSE(fs::exists(folder.modelDirectory()));
    // Removing what is already gone is a success.
    EXPECT_TRUE(folder.remove());
}

TEST(LanguageModelFolder, FreeSpace) {
    const LanguageModelArchive archive = manifest();
    // The archive, its unpacked contents and a reserve of 50 MB must fit side by side.
    const std::int64_t need = 3 + 700'000'000 + 50'000'000;
    EXPECT_EQ(LanguageModelFolder::missingSpace(archive, need), 0);
    EXPECT_EQ(LanguageModelFolder::missingSpace(archive, need - 10), 10);
    EXPECT_EQ(LanguageModelFolder::missingSpace(archive, need + 10), 0);
    // Unknown free space counts as enough, so a failed query does not block the download.
    EXPECT_EQ(LanguageModelFolder::missingSpace(archive, std::nullopt), 0);
    LanguageModelArchive huge = archive;
    // Twice this value is just above INT64_MAX. A sum that wrapped round would turn negative and
    // report nothing missing, so the result must stay positive.
    huge.size = huge.unpackedSize = INT64_MAX / 2 + 10;
    EXPECT_GT(LanguageModelFolder::missingSpace(huge, 1000), 0);

    TemporaryFolder temporary;
    const LanguageModelFolder missing(temporary.path() / "Tekstush");
    // The folder does not exist yet, so the nearest existing parent is asked instead.
    EXPECT_EQ(missing.spaceQueryPoint(), temporary.path());
    // A new home: neither the data folder nor its parents exist yet.
    const LanguageModelFolder fresh(temporary.path() / ".local" / "share" / "Tekstush");
    EXPECT_EQ(fresh.spaceQueryPoint(), temporary.path());
    // Half the range still leaves room for the reserve, so this sum does not overflow; the point
    // is that the query works from a folder whose parents are missing.
    huge.unpackedSize = 0;
    huge.size = INT64_MAX / 2;
    EXPECT_GT(fresh.missingSpace(huge), 0);
    fs::create_directories(missing.root());
    EXPECT_EQ(missing.spaceQueryPoint(), missing.root());
    // Measured on the query point's volume: an archive a gigabyte over what is free misses about that much
    // (other writers may move the figure a little), and a tiny one fits.
    const auto available = static_cast<std::int64_t>(fs::space(missing.spaceQueryPoint()).available);
    LanguageModelArchive tooBig = archive;
    tooBig.size = available;
    // The reserve is taken off because missingSpace adds it again: 950 MB + 50 MB is the gigabyte
    // beyond the free space.
    tooBig.unpackedSize = 1'000'000'000 - 50'000'000;
    EXPECT_NEAR(static_cast<double>(missing.missingSpace(tooBig)), 1e9, 1e8);
    LanguageModelArchive tiny = archive;
    tiny.size = tiny.unpackedSize = 1;
    EXPECT_EQ(missing.missingSpace(tiny), 0);
}

TEST(LanguageModelFolder, Checksum) {
    TemporaryFolder temporary;
    writeText(temporary.path() / "abc", "abc");
    EXPECT_EQ(LanguageModelFolder::sha256(temporary.path() / "abc"), abcDigest);
    // Several 4 MiB chunks and a tail.
    writeText(temporary.path() / "big", std::string(9 * 1024 * 1024 + 7, 'x'));
    const auto big = LanguageModelFolder::sha256(temporary.path() / "big");
    ASSERT_TRUE(big);
    // 256 bits in hexadecimal are 64 digits; only the length is checked for the large file.
    EXPECT_EQ(big->size(), 64u);
    EXPECT_FALSE(LanguageModelFolder::sha256(temporary.path() / "missing"));
}

TEST(LanguageModelFolder, InstallReplacesTheOldModel) {
    Installation i;
    writeModel(i.folder.modelDirectory(), "2023-01");
    // The new model has no such file, so its absence afterwards shows that the folder was replaced
    // and not merged.
    writeText(i.folder.modelDirectory() / "old-only.bin", "old");
    const auto installed = i.install();
    // The message is evaluated only when the check fails, so error() is not called on a success.
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(*installed, i.folder.modelDirectory());
    EXPECT_EQ(i.folder.installedDirectory("2024-05"), i.folder.modelDirectory());
    EXPECT_FALSE(fs::exists(i.folder.modelDirectory() / "old-only.bin"));
    EXPECT_EQ(readFile(i.folder.modelDirectory() / "RuGPT3Small.mlmodelc/weights.bin", 100), "new weights");
    EXPECT_FALSE(i.leftovers());
    // The name under which the old model may be set aside must be free again at the end.
    EXPECT_FALSE(fs::exists(i.folder.root() / LanguageModelFolder::replacedName));
}

TEST(LanguageModelFolder, InstallFailures) {
    using E = LanguageModelInstallError;
    // The flag unpacked tells whether the extractor is reached. A wrong size or checksum must stop
    // the install before that. "abd" has the right length, so only the checksum can reject it.
    const struct {
        std::string name;
        std::function<void(Installation&, LanguageModelArchive&)> setUp;
        std::string message;
        bool unpacked;
    } cases[] = {
        {"one byte short", [](Installation& i, LanguageModelArchive&) { writeText(i.folder.downloadFile(), "ab"); },
         E::incomplete().errorDescription(), false},
        {"missing file", [](Installation& i, LanguageModelArchive&) { fs::remove(i.folder.downloadFile()); },
         E::incomplete().errorDescription(), false},
        {"altered content", [](Installation& i, LanguageModelArchive&) { writeText(i.folder.downloadFile(), "abd"); },
         E::damaged().errorDescription(), false},
        {"unpacking fails", [](Installation& i, LanguageModelArchive&) { i.extractor.failure = Error{"bad zip"}; },
         E::unpackFailed().errorDescription(), true},
        {"files in a sub-folder",
         [](Installation& i, LanguageModelArchive&) {
             // The same valid files one folder deeper: the model is expected at the top of the
             // archive and is not searched for.
             std::map<std::string, std::string> nested;
             for (const auto& [name, contents] : modelFiles("2024-05")) nested["LanguageModel/" + name] = contents;
             i.extractor.files = nested;
         },
         E::wrongModel().errorDescription(), true},
        {"another revision", [](Installation& i, LanguageModelArchive&) { i.extractor.files = modelFiles("2023-01"); },
         E::wrongModel().errorDescription(), true},
    };
    for (const auto& c : cases) {
        Installation i;
        // An older working model is in place before every case, so the last check can prove that a
        // failed install leaves it usable.
        writeModel(i.folder.modelDirectory(), "2023-01");
        LanguageModelArchive archive = manifest();
        // Runs after the constructor has prepared a good installation, so it overrides just the
        // part under test.
        c.setUp(i, archive);
        const auto installed = i.install(archive);
        ASSERT_FALSE(installed) << c.name;
        EXPECT_EQ(installed.error().message, c.message) << c.name;
        // The extractor records the call even when it is told to fail, hence 1 for "unpacking
        // fails".
        EXPECT_EQ(i.extractor.extracted.size(), c.unpacked ? 1u : 0u) << c.name;
        EXPECT_FALSE(i.leftovers()) << c.name;
        EXPECT_EQ(i.folder.installedDirectory("2023-01"), i.folder.modelDirectory()) << c.name;
    }

    // A manifest that itself says −1 matches an archive whose size cannot be read.
    Installation i;
    fs::remove(i.folder.downloadFile());
    LanguageModelArchive unreadable = manifest();
    unreadable.size = -1;
    const auto installed = i.install(unreadable);
    ASSERT_FALSE(installed);
    // The sizes agree, so the install gets past the size check and must still fail later, with
    // another message.
    EXPECT_NE(installed.error().message, E::incomplete().errorDescription());
}

TEST(LanguageModelFolder, LeftoversAreRemoved) {
    Installation i;
    // Imitates an interrupted install: a half-filled partial folder, an old model set aside, the
    // download from the fixture, and a complete model that must survive.
    fs::create_directories(i.folder.partialDirectory() / "RuGPT3Small.mlmodelc");
    fs::create_directories(i.folder.root() / LanguageModelFolder::replacedName);
    writeModel(i.folder.modelDirectory(), "2024-05");
    i.folder.removeLeftovers();
    EXPECT_FALSE(i.leftovers());
    EXPECT_FALSE(fs::exists(i.folder.root() / LanguageModelFolder::replacedName));
    EXPECT_TRUE(i.folder.installedDirectory("2024-05"));
    // A second call with nothing left to remove must pass quietly.
    i.folder.removeLeftovers();
}
