#include "StoreFixture.h"

#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeDefaults.h"

#include <sys/stat.h>
#include <fstream>

namespace tekstush {
namespace {

using testing::StoreFixture;
using testing::TemporaryFolder;
using testing::writeText;
using Kind = LanguageModelStore::Status::Kind;
using Status = LanguageModelStore::Status;
namespace fs = std::filesystem;

constexpr const char* noConnection = "Нет связи с сайтом. Скачанное не пропадёт: «Повторить» продолжит с того же места";
constexpr const char* notAnswering = "Сайт перестал отвечать. «Повторить» продолжит с того же места";

void installModel(const LanguageModelFolder& folder, const std::string& revision) {
    for (const auto& [name, contents] : testing::modelFiles(revision)) {
        if (name.ends_with('/'))
            fs::create_directories(folder.modelDirectory() / name);
        else
            writeText(folder.modelDirectory() / name, contents);
    }
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(LanguageModelStore, InitialStatus) {
    StoreFixture f;
    TemporaryFolder shipped;
    EXPECT_EQ(f.make(std::nullopt)->status().peek(), Status::of(Kind::unavailable));
    EXPECT_EQ(f.make()->status().peek(), Status::of(Kind::missing));
    installModel(f.folder, "r1");
    EXPECT_EQ(f.make()->kind().peek(), Kind::missing) << "another revision is no model";
    installModel(f.folder, "r2");
    EXPECT_EQ(f.make()->status().peek(), Status::of(Kind::installed));
    // Without a manifest an installed folder is not looked at; a shipped model is there whatever else holds.
    EXPECT_EQ(f.make(std::nullopt)->status().peek(), Status::of(Kind::unavailable));
    fs::remove_all(f.folder.modelDirectory());
    auto bundled = f.make(std::nullopt, shipped.path());
    EXPECT_EQ(bundled->status().peek(), Status::of(Kind::installed));
    EXPECT_TRUE(bundled->isBundled());
}

TEST(LanguageModelStore, WithoutAnOfferOrWithTheModelShippedNothingMoves) {
    StoreFixture f;
    TemporaryFolder shipped;
    writeText(f.folder.downloadFile(), "left over");
    for (auto store : {f.make(std::nullopt), f.make(f.archive, shipped.path())}) {
        EXPECT_FALSE(store->canDownload());
        store->start();
        store->download();
        store->remove();
        f.settle();
        EXPECT_TRUE(f.http->requests().empty());
        EXPECT_TRUE(fs::exists(f.folder.downloadFile()));
        EXPECT_TRUE(fs::exists(shipped.path()));
    }
    EXPECT_EQ(f.kind(), Kind::installed);
}

// Without a download address the manifest still says which model is usable, and nothing goes to the network.
TEST(LanguageModelStore, WithoutAnAddressNoModelIsOfferedButAnInstalledOneIsUsed) {
    StoreFixture f;
    auto store = f.make(f.archive, std::nullopt, std::nullopt);
    EXPECT_EQ(f.kind(), Kind::unavailable);
    EXPECT_FALSE(store->isOffered());
    EXPECT_FALSE(store->canDownload());
    installModel(f.folder, "r1");
    store = f.make(f.archive, std::nullopt, std::nullopt);
    store->start();
    store->download();
    f.settle();
    EXPECT_TRUE(fs::exists(f.folder.modelDirectory() / "revision.txt")) << "a folder placed by hand stays";
    EXPECT_EQ(f.kind(), Kind::unavailable);
    EXPECT_EQ(f.status().reason, "В папке «" + f.folder.modelDirectory().string() +
                                     "» нейросеть другой версии («r1», нужна «r2»); папка не тронута");
    EXPECT_TRUE(f.log->contains("(revision r1); left as it is"));
    EXPECT_TRUE(f.http->requests().empty());

    installModel(f.folder, "r2");
    store = f.make(f.archive, std::nullopt, std::nullopt);
    EXPECT_EQ(f.kind(), Kind::installed);
    store->remove();
    EXPECT_EQ(f.kind(), Kind::unavailable);
    EXPECT_TRUE(f.http->requests().empty());
}

TEST(LanguageModelStore, UnavailableHint) {
    StoreFixture f;
    AppSettings settings(std::make_shared<FakeDefaults>());
    const std::u16string needed = u"Нужна нейросеть — она скачивается отдельно: «Набор» → «Нейросеть»";
    EXPECT_EQ(f.make(std::nullopt)->unavailableHint(settings),
              u"Нужна нейросеть — как её поставить, сказано в «Набор» → «Нейросеть»")
        << "without an offer nothing is downloaded there";
    EXPECT_EQ(f.make()->unavailableHint(settings), needed);
    installModel(f.folder, "r2");
    auto store = f.make();
    settings.languageModelEnabled.set(false);
    EXPECT_EQ(store->unavailableHint(settings), u"Нейросеть выключена: «Набор» → «Нейросеть»");
    settings.languageModelEnabled.set(true);
    EXPECT_EQ(store->unavailableHint(settings), std::nullopt);
}

TEST(LanguageModelStore, DownloadsChecksAndInstallsThenTellsTheService) {
    StoreFixture f;
    auto store = f.make();
    std::vector<Status> seen;
    f.http->afterEachPiece([&](std::size_t) {
        if (f.main->runUntilIdle() > 0) seen.push_back(f.status());
    });
    store->download();
    EXPECT_EQ(f.status(), Status::downloading(0, f.archive.size));
    EXPECT_FALSE(store->canDownload());
    store->download();  // a second one while the first runs does nothing
    f.settle();
    ASSERT_EQ(f.http->requests().size(), 1u);
    EXPECT_EQ(f.http->requests()[0].url, f.archive.url);
    EXPECT_EQ(f.http->requests()[0].resumeFrom, 0u);
    EXPECT_EQ(f.kind(), Kind::installed) << f.status().reason;
    EXPECT_TRUE(f.service->isAvailable());
    EXPECT_EQ(f.folder.installedDirectory("r2"), f.folder.modelDirectory());
    EXPECT_FALSE(fs::exists(f.folder.downloadFile()));
    EXPECT_FALSE(fs::exists(f.folder.partialDirectory()));
    // About once a mebibyte on a small archive, never backwards, and the whole at the end.
    ASSERT_GE(seen.size(), 3u);
    ASSERT_LE(seen.size(), 5u);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].received, seen[i - 1].received);
    EXPECT_EQ(seen.back(), Status::downloading(f.archive.size, f.archive.size));
    EXPECT_TRUE(f.log->contains("Downloading the language model"));
    EXPECT_TRUE(f.log->contains("Language model installed"));
    struct stat info {};
    ASSERT_EQ(::stat(f.folder.root().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(LanguageModelStore, AServerThatDoesNotSayTheLengthIsMeasuredAgainstTheArchive) {
    StoreFixture f;
    f.http->announceLength(std::nullopt);
    auto store = f.make();
    std::vector<Status> seen;
    f.http->afterEachPiece([&](std::size_t) {
        if (f.main->runUntilIdle() > 0) seen.push_back(f.status());
    });
    store->download();
    f.settle();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().total, f.archive.size);
    EXPECT_GE(seen.front().received, 1 << 20);
    EXPECT_LT(seen.front().received, (1 << 20) + 1000);
    EXPECT_EQ(f.kind(), Kind::installed);
}

TEST(LanguageModelStore, ACancelKeepsWhatCameAndTheNextDownloadGoesOnFromThere) {
    StoreFixture f;
    auto store = f.make();
    f.http->afterEachPiece([&](std::size_t sent) {
        if (sent == 1'500'000) store->cancel();
    });
    store->download();
    EXPECT_EQ(f.status(), Status::downloading(0, f.archive.size));
    f.settle();
    EXPECT_EQ(f.kind(), Kind::missing) << "a cancel never shows as a failure";
    EXPECT_EQ(fs::file_size(f.folder.downloadFile()), 1'500'000u);
    struct stat info {};
    ASSERT_EQ(::stat(f.folder.downloadFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    f.http->afterEachPiece(nullptr);
    store->download();
    f.settle();
    ASSERT_EQ(f.http->requests().size(), 2u);
    EXPECT_EQ(f.http->requests()[1].resumeFrom, 1'500'000u);
    EXPECT_TRUE(f.log->contains("Downloading the language model (resuming)"));
    EXPECT_EQ(f.kind(), Kind::installed) << f.status().reason;
}

TEST(LanguageModelStore, NetworkFailuresSayWhatHappenedAndTheRetryResumes) {
    const struct {
        const char* error;
        const char* text;
    } cases[] = {
        {HttpErrors::hostNotFound, noConnection},
        {HttpErrors::cannotConnect, noConnection},
        {HttpErrors::connectionLost, noConnection},
        {HttpErrors::timedOut, notAnswering},
        {"Ошибка сети: SSL certificate problem", "Ошибка сети: SSL certificate problem"},
    };
    for (const auto& c : cases) {
        StoreFixture f;
        auto store = f.make();
        f.http->cutAfter(2'000'000, c.error);
        store->download();
        f.settle();
        EXPECT_EQ(f.status(), Status::failed(c.text)) << c.error;
        EXPECT_TRUE(store->canDownload());
        EXPECT_TRUE(f.log->contains(std::string("Language model download failed: ") + c.error));
        store->download();
        f.settle();
        ASSERT_EQ(f.http->requests().size(), 2u);
        EXPECT_EQ(f.http->requests()[1].resumeFrom, 2'000'000u) << c.error;
        EXPECT_EQ(f.kind(), Kind::installed) << c.error;
    }
}

// The last byte came and then the connection broke: asking for the bytes after the end would be refused.
TEST(LanguageModelStore, AWholeArchiveThatFailedAtItsEndIsInstalledWithoutAskingAgain) {
    StoreFixture f;
    auto store = f.make();
    f.http->cutAfter(f.body.size(), HttpErrors::connectionLost);
    store->download();
    f.settle();
    ASSERT_EQ(f.kind(), Kind::failed);
    store->download();
    f.settle();
    EXPECT_EQ(f.http->requests().size(), 1u);
    EXPECT_EQ(f.kind(), Kind::installed) << f.status().reason;
}

TEST(LanguageModelStore, AServerThatIgnoresTheRangeSendsTheWholeArchiveAgain) {
    StoreFixture f;
    auto store = f.make();
    f.http->cutAfter(2'000'000, HttpErrors::connectionLost);
    store->download();
    f.settle();
    f.http->setServesRanges(false);
    store->download();
    f.settle();
    EXPECT_EQ(f.http->requests().back().resumeFrom, 2'000'000u);
    EXPECT_EQ(f.kind(), Kind::installed) << f.status().reason;
}

TEST(LanguageModelStore, RefusalsAndBadArchivesStartOverFromNothing) {
    const struct {
        const char* name;
        int status;
        std::function<void(StoreFixture&)> arrange;
        std::string text;
    } cases[] = {
        {"404", 404, nullptr, "На сайте нет этой нейросети — видимо, её ещё не выложили. Попробуйте позже"},
        {"500", 500, nullptr, "Сайт не отдал нейросеть (код 500). Попробуйте позже"},
        {"longer than declared", 200, [](StoreFixture& f) { f.body += "x"; },
         "Нейросеть скачалась не целиком — попробуйте ещё раз"},
        {"announced longer than declared", 200, [](StoreFixture& f) { f.http->announceLength(f.archive.size * 100); },
         "Нейросеть скачалась не целиком — попробуйте ещё раз"},
        {"shorter", 200, [](StoreFixture& f) { f.body.pop_back(); },
         "Нейросеть скачалась не целиком — попробуйте ещё раз"},
        {"altered", 200, [](StoreFixture& f) { f.body[100] ^= 1; },
         "Скачанный архив повреждён: контрольная сумма не сходится. Попробуйте ещё раз"},
        {"another model", 200, [](StoreFixture& f) { f.extractor->files = testing::modelFiles("r1"); },
         "В архиве не та нейросеть, что нужна этой версии"},
        {"unpacking fails", 200, [](StoreFixture& f) { f.extractor->failure = Error{"bad zip"}; },
         "Не получилось распаковать архив нейросети"},
    };
    for (const auto& c : cases) {
        StoreFixture f;
        const std::string original = f.body;
        if (c.arrange) c.arrange(f);
        f.http->respond(c.status, f.body);
        auto store = f.make();
        store->download();
        f.settle();
        EXPECT_EQ(f.status(), Status::failed(c.text)) << c.name;
        EXPECT_FALSE(fs::exists(f.folder.downloadFile())) << c.name;
        EXPECT_FALSE(fs::exists(f.folder.partialDirectory())) << c.name;
        EXPECT_FALSE(fs::exists(f.folder.modelDirectory())) << c.name;
        EXPECT_FALSE(f.service->isAvailable()) << c.name;
        f.http->respond(200, original);
        store->download();
        f.settle();
        EXPECT_EQ(f.http->requests().back().resumeFrom, 0u) << c.name;
    }
}

// A body that grows past its declared size is stopped as soon as it does, not when it ends.
TEST(LanguageModelStore, AnOversizeDownloadIsStoppedAtTheDeclaredSize) {
    StoreFixture f;
    f.http->respond(200, f.body + std::string(5'000'000, 'x'));
    f.http->announceLength(std::nullopt);
    std::size_t handedOver = 0;
    f.http->afterEachPiece([&](std::size_t sent) { handedOver = sent; });
    auto store = f.make();
    store->download();
    f.settle();
    EXPECT_EQ(f.kind(), Kind::failed);
    EXPECT_LE(handedOver, f.body.size() + 1000);
}

TEST(LanguageModelStore, TooLittleSpaceStartsNothing) {
    StoreFixture f;
    LanguageModelArchive huge = f.archive;
    huge.size = huge.unpackedSize = std::int64_t{1} << 61;
    auto store = f.make(huge);
    store->download();
    f.settle();
    EXPECT_EQ(f.kind(), Kind::failed);
    EXPECT_TRUE(f.status().reason.starts_with("Не хватает места на диске: освободите ещё ")) << f.status().reason;
    EXPECT_TRUE(f.http->requests().empty());
    EXPECT_TRUE(store->canDownload());
}

TEST(LanguageModelStore, RemovalTakesTheModelFromTheServiceFirst) {
    StoreFixture f;
    installModel(f.folder, "r2");
    f.service->setDirectory(f.folder.modelDirectory());
    auto store = f.make();
    store->remove();
    EXPECT_EQ(f.kind(), Kind::missing);
    EXPECT_FALSE(f.service->isAvailable());
    EXPECT_FALSE(fs::exists(f.folder.modelDirectory()));
    EXPECT_TRUE(f.log->contains("Language model removed"));
    store->remove();  // nothing installed: nothing happens
    EXPECT_EQ(f.kind(), Kind::missing);
}

TEST(LanguageModelStore, StartClearsLeftoversAndReplacesAModelFolderOnlyByAVerifiedOne) {
    {
        StoreFixture f;
        writeText(f.folder.downloadFile(), "half");
        fs::create_directories(f.folder.partialDirectory() / "x");
        auto store = f.make();
        store->start();
        f.settle();
        EXPECT_FALSE(fs::exists(f.folder.downloadFile()));
        EXPECT_FALSE(fs::exists(f.folder.partialDirectory()));
        EXPECT_TRUE(f.http->requests().empty()) << "nothing is downloaded until asked";
        EXPECT_EQ(f.kind(), Kind::missing);
    }
    {
        // The folder of another revision stays until the download is verified, and only then is replaced.
        StoreFixture f;
        installModel(f.folder, "r1");
        writeText(f.folder.modelDirectory() / "old-only.bin", "old");
        auto store = f.make();
        EXPECT_EQ(f.kind(), Kind::missing);
        store->start();
        f.work->runUntilIdle();
        f.main->runUntilIdle();
        EXPECT_TRUE(fs::exists(f.folder.modelDirectory() / "old-only.bin"));
        EXPECT_TRUE(f.log->contains("(revision r1); downloading the current one to replace it"));
        EXPECT_EQ(f.kind(), Kind::downloading);
        f.settle();
        EXPECT_EQ(f.kind(), Kind::installed);
        EXPECT_FALSE(fs::exists(f.folder.modelDirectory() / "old-only.bin"));
    }
    {
        // A download that fails, or an archive that does not verify, leaves the old folder as it was.
        for (const bool damaged : {false, true}) {
            StoreFixture f;
            installModel(f.folder, "r1");
            if (damaged)
                f.extractor->files = testing::modelFiles("r3");
            else
                f.http->respond(404, "");
            auto store = f.make();
            store->start();
            f.settle();
            EXPECT_EQ(f.kind(), Kind::failed) << damaged;
            EXPECT_EQ(contents(f.folder.modelDirectory() / "revision.txt"), "r1\n") << damaged;
        }
    }
    {
        // A folder without its revision is not taken for a model, nor deleted.
        StoreFixture f;
        writeText(f.folder.modelDirectory() / "vocab.json", "{}");
        auto store = f.make(f.archive, std::nullopt, std::nullopt);
        EXPECT_EQ(f.status().reason,
                  "В папке «" + f.folder.modelDirectory().string() + "» неполная нейросеть; папка не тронута");
        store->start();
        f.settle();
        EXPECT_TRUE(fs::exists(f.folder.modelDirectory() / "vocab.json"));
        EXPECT_TRUE(f.log->contains("(no revision.txt); left as it is"));
    }
    {
        // An installation stopped between its two moves left the only model set aside: it is put back and used.
        StoreFixture f;
        installModel(f.folder, "r2");
        fs::rename(f.folder.modelDirectory(), f.folder.root() / LanguageModelFolder::replacedName);
        auto store = f.make();
        EXPECT_EQ(f.kind(), Kind::missing);
        store->start();
        f.settle();
        EXPECT_EQ(f.kind(), Kind::installed);
        EXPECT_TRUE(f.folder.installedDirectory("r2"));
        EXPECT_TRUE(f.service->isAvailable());
        EXPECT_TRUE(f.http->requests().empty());
    }
    {
        StoreFixture f;
        installModel(f.folder, "r2");
        writeText(f.folder.downloadFile(), "kept while installed");
        f.make()->start();
        f.settle();
        EXPECT_TRUE(fs::exists(f.folder.downloadFile())) << "an installed model's start touches nothing";
    }
}

TEST(LanguageModelStore, TheDownloadAddressIsAnHttpsPreference) {
    const struct {
        std::optional<std::string> value;
        bool taken;
    } cases[] = {
        {"https://models.example/lm.zip", true},
        {std::nullopt, false},
        {"", false},
        {"http://models.example/lm.zip", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"https://user:secret@models.example/lm.zip", false},
        {"https://models.example/lm.zip\nHost: elsewhere", false},
        {"https://models.example/" + std::string(3000, 'a'), false},
    };
    for (const auto& c : cases) {
        FakeDefaults defaults;
        if (c.value) defaults.set(LanguageModelStore::urlKey, *c.value);
        const auto url = LanguageModelStore::configuredURL(defaults);
        EXPECT_EQ(url.has_value(), c.taken) << c.value.value_or("(none)");
        if (c.taken) {
            EXPECT_EQ(url, c.value);
        }
    }
    StoreFixture f;
    EXPECT_EQ(LanguageModelStore::offered(f.archive, std::nullopt), std::nullopt);
    EXPECT_EQ(LanguageModelStore::offered(std::nullopt, "https://a.example/m.zip"), std::nullopt);
    EXPECT_EQ(LanguageModelStore::offered(f.archive, "https://a.example/m.zip")->url, "https://a.example/m.zip");
    for (const auto& unnamed : {LanguageModelArchive{"", 0, 0, "", "r2"}, LanguageModelArchive{"", 10, 0, "", "r2"},
                                LanguageModelArchive{"", 10, 0, std::string(64, 'g'), "r2"}})
        EXPECT_EQ(LanguageModelStore::offered(unnamed, "https://a.example/m.zip"), std::nullopt);
}

}  // namespace
}  // namespace tekstush
