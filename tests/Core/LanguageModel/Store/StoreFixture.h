/*
 * Builds a consistent download for tests to spoil one part at a time. The constructor generates
 * the archive bytes, a manifest with their size and digest, the server's answer and the files the
 * extraction yields, with revision r2 in both manifest and files. A test changes what it needs,
 * calls make() to build the store from the current values, starts an operation and then calls
 * settle(), after which status() can be read without waiting. The log sink is global, so the
 * fixture installs its own on construction and takes it away on destruction.
 */
#pragma once
// A store over a temporary data folder, the fake HTTP client and extractor, and queues the test drives.

#include "Core/Foundation/Log.h"
#include "Core/LanguageModel/Control/QueuedLanguageModelService.h"
#include "Core/LanguageModel/ModelFixture.h"
#include "Core/LanguageModel/Store/LanguageModelStore.h"
#include "Platform/Fake/FakeArchiveExtractor.h"
#include "Platform/Fake/FakeHttpClient.h"

#include <algorithm>
#include <cstring>

namespace tekstush {

inline void PrintTo(const LanguageModelStore::Status& status, std::ostream* out) {
    *out << "status " << static_cast<int>(status.kind) << " " << status.received << "/" << status.total << " "
         << status.reason;
}

}  // namespace tekstush

namespace tekstush::testing {

inline std::string sha256Of(const std::string& bytes) {
    TemporaryFolder folder;
    writeText(folder.path() / "bytes", bytes);
    return *LanguageModelFolder::sha256(folder.path() / "bytes");
}

inline std::map<std::string, std::string> modelFiles(const std::string& revision) {
    return {{"revision.txt", revision + "\n"},
            {"RuGPT3Small.mlmodelc/", ""},
            {"RuGPT3Small.mlmodelc/weights.bin", "weights"},
            {"vocab.json", "{}"},
            {"merges.txt", ""}};
}

struct StoreFixture {
    using Kind = LanguageModelStore::Status::Kind;

    TemporaryFolder temporary;
    // Members are initialised in declaration order, so the temporary folder has to stay above the
    // folder built from its path.
    LanguageModelFolder folder{temporary.path() / "Tekstush"};
    FakeClock clock;
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>();
    std::shared_ptr<ManualQueue> work = std::make_shared<ManualQueue>();
    std::shared_ptr<ManualQueue> modelQueue = std::make_shared<ManualQueue>();
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<FakeArchiveExtractor> extractor = std::make_shared<FakeArchiveExtractor>();
    // Starts with no model directory, and its loader fails for any path, so no real model is read.
    // The queues and the clock are passed as plain objects, which is why they are declared above
    // it.
    std::shared_ptr<QueuedLanguageModelService> service = QueuedLanguageModelService::create(
        std::nullopt, [](const std::filesystem::path&) { return failure("no model here"); }, *modelQueue, *main, clock,
        nullptr);
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
    std::string body;  // the archive the server sends
    LanguageModelArchive archive;
    std::shared_ptr<LanguageModelStore> store;

    explicit StoreFixture(std::size_t size = 3 * 1024 * 1024 + 123) {
        setLogSink(log);
        // Byte i is bits 5 to 12 of i * 7919, which repeat every 8192 bytes: one period is worked out and copied on,
        // as a byte at a time took most of each case's run under the sanitizers.
        body.resize(size);
        constexpr std::size_t period = 8192;
        char* bytes = body.data();
        for (std::size_t i = 0; i < std::min(size, period); ++i) bytes[i] = static_cast<char>((i * 7919) >> 5);
        // The last copy may be partial. The default size is 384 periods and 123 bytes, so 383 full
        // copies follow the first period and the final one takes 123 bytes.
        for (std::size_t done = period; done < size; done += period)
            std::memcpy(bytes + done, bytes, std::min(period, size - done));
        // The digest is taken after the body is filled; a test that changes the body later has to
        // renew the size, the digest and the response itself.
        archive = {"https://models.example/lm.zip", static_cast<std::int64_t>(size), 5000, sha256Of(body), "r2"};
        http->respond(200, body);
        extractor->files = modelFiles("r2");
    }
    ~StoreFixture() { setLogSink(nullptr); }

    std::shared_ptr<LanguageModelStore> make(std::optional<LanguageModelArchive> manifest,
                                             std::optional<std::filesystem::path> bundled = std::nullopt,
                                             std::optional<std::string> url = "https://models.example/lm.zip") {
        store = LanguageModelStore::create({.archive = std::move(manifest),
                                            .url = std::move(url),
                                            .bundledDirectory = std::move(bundled),
                                            .folder = folder,
                                            .service = service,
                                            .http = http,
                                            .extractor = extractor,
                                            .queue = work,
                                            .main = main});
        return store;
    }
    std::shared_ptr<LanguageModelStore> make() { return make(archive); }

    // Runs the store's queue and the main queue until neither has anything left.
    void settle() {
        // A sum and not ||, which would skip the main queue whenever the work queue had run
        // something. Tasks on one queue may post to the other, so the loop ends only after a pass
        // in which both ran nothing. The model queue is not driven here.
        while (work->runUntilIdle() + main->runUntilIdle() > 0) {
        }
    }
    // Needs make() first: until then the store pointer is null.
    const LanguageModelStore::Status& status() const { return store->status().peek(); }
    Kind kind() const { return status().kind; }
};

}  // namespace tekstush::testing
