// The store with the real HTTP client, extraction and model runtime against an archive server on 127.0.0.1:
// a small model of the tiny configuration with fixed weights, zipped as the converter zips the real one.

#include "Core/Foundation/Text.h"
#include "Core/LanguageModel/Cpu/GptRuntimes.h"
#include "Core/LanguageModel/Cpu/GptWeights.h"
#include "Core/LanguageModel/ModelFixture.h"
#include "Core/LanguageModel/Store/StoreFixture.h"
#include "Platform/Http/LoopbackServer.h"
#include "Platform/Linux/CurlHttpClient.h"
#include "Platform/Linux/LibarchiveExtractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

namespace tekstush {
namespace {

using testing::TemporaryFolder;
using testing::Vocabulary;
using Kind = LanguageModelStore::Status::Kind;
namespace fs = std::filesystem;

// Serves one file at any path, with byte ranges, one connection at a time.
class ArchiveServer {
public:
    // The socket listens before the thread starts, so a client that connects at once waits in the
    // backlog instead of being refused, and the port is known by the time url() can be called.
    explicit ArchiveServer(std::string body) : body_(std::move(body)) {
        listener_ = testing::listenOnLoopback(port_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting the listener down wakes the blocked accept(), which then fails and ends the thread.
    // The descriptor is closed only after the join, so its number cannot be reused while the
    // thread still accepts on it.
    ~ArchiveServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/LanguageModel.zip"; }
    // The next answer closes the connection after this many bytes of its body.
    void cutNextAfter(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        cut_ = bytes;
    }
    std::vector<std::string> requests() const {
        // The server thread appends to the list while a test reads it, so a copy is handed out
        // under the lock.
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (true) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            // The normal way out, reached when the destructor shuts the listener down; any other
            // accept() failure ends the serving as well.
            if (connection < 0) return;
            answer(connection);
            ::close(connection);
        }
    }
    void answer(int connection) {
        std::string request;
        char buffer[4096];
        // TCP may deliver the headers in several pieces, so reading goes on until the blank line
        // that ends them. A client that hangs up earlier gets no answer and its request is not
        // recorded.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        std::optional<std::size_t> cut;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            // Taking the cut also clears it, so it shortens one answer and the retry gets the
            // whole of what it asks for.
            cut = std::exchange(cut_, std::nullopt);
        }
        std::size_t from = 0;
        std::string head = "HTTP/1.1 200 OK\r\n";
        if (const auto at = request.find("Range: bytes="); at != std::string::npos) {
            // The prefix "Range: bytes=" is 13 characters long, and stoul stops at the dash:
            // "Range: bytes=500-" gives 500. An end position is ignored, the answer runs to the
            // end of the file.
            from = std::stoul(request.substr(at + 13));
            // The last position in Content-Range is inclusive, hence the size less one: from 500
            // in a body of 1000 bytes gives "bytes 500-999/1000".
            head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                   std::to_string(body_.size() - 1) + "/" + std::to_string(body_.size()) + "\r\n";
        }
        // substr throws when the start lies past the end, so the start is limited to the size and
        // the rest is then empty.
        const std::string_view rest = std::string_view(body_).substr(std::min(from, body_.size()));
        // The length promised is that of the whole rest even when a cut follows. That is how the
        // client can tell a broken transfer from a finished one.
        head += "Content-Length: " + std::to_string(rest.size()) + "\r\nConnection: close\r\n\r\n";
        const std::string_view sent = rest.substr(0, cut.value_or(rest.size()));
        send(connection, head);
        send(connection, sent);
    }
    static void send(int connection, std::string_view bytes) {
        while (!bytes.empty()) {
            // One call may take only part of the bytes, so the loop sends what remains. Without
            // MSG_NOSIGNAL, writing to a client that has already hung up would raise SIGPIPE and
            // end the test process.
            const ssize_t n = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    std::string body_;
    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::optional<std::size_t> cut_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

GptConfig tinyConfig() {
    GptConfig c;
    c.layers = 2;
    c.heads = 2;
    // Divides evenly between the two heads, 8 for each.
    c.width = 16;
    c.inner = 24;
    c.positions = 600;
    c.vocabulary = 300;
    c.nextCount = 6;
    return c;
}

std::string bytesOf(const fs::path& file) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // not an error.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The model folder's files at the top level of a zip, as the converter writes the archive.
std::string tinyModelArchive(const std::string& revision) {
    TemporaryFolder folder;
    const Vocabulary vocabulary{{" при", "вет"}};
    testing::writeText(folder.path() / "vocab.json", vocabulary.vocabJSON());
    testing::writeText(folder.path() / "merges.txt", vocabulary.mergesText());
    testing::writeText(folder.path() / "revision.txt", revision + "\n");
    // EXPECT and not ASSERT, since the ASSERT macros return without a value and this function
    // returns a string.
    EXPECT_TRUE(GptWeights::random(tinyConfig(), 21).write(folder.path() / LanguageModel::compiledModelName, true));
    // The zip lies beside the folder, not in it, or the walk below would find the half-written
    // archive and try to pack it too.
    const fs::path zip = folder.path().parent_path() / (folder.path().filename().string() + ".zip");
    struct archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_open_filename(writer, zip.c_str());
    for (const auto& item : fs::recursive_directory_iterator(folder.path())) {
        // Directories get no entries of their own; the relative paths of the files carry them.
        if (!item.is_regular_file()) continue;
        const std::string contents = bytesOf(item.path());
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, fs::relative(item.path(), folder.path()).c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(contents.size()));
        archive_write_header(writer, entry);
        archive_write_data(writer, contents.data(), contents.size());
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory, so the file can be read back only after it.
    archive_write_close(writer);
    archive_write_free(writer);
    std::string bytes = bytesOf(zip);
    // The zip is outside the temporary folder, so removing that folder would leave it behind.
    fs::remove(zip);
    return bytes;
}

// Downloads run on a real serial queue with its own thread, while the main queue stays manual and
// moves only when the test drives it. The order of the members matters: the server needs the body,
// the service needs the queues and the clock, and the manifest needs the server's address and the
// body's size and digest.
struct LoopbackStore {
    TemporaryFolder temporary;
    LanguageModelFolder folder{temporary.path() / "Tekstush"};
    std::string body = tinyModelArchive("tiny-1");
    ArchiveServer server{body};
    SystemClock clock;
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>();
    std::shared_ptr<SerialQueue> work = std::make_shared<SerialQueue>("ru.tekstush.test-model-download");
    SerialQueue modelQueue{"ru.tekstush.test-model"};
    std::shared_ptr<QueuedLanguageModelService> service = QueuedLanguageModelService::create(
        std::nullopt, languageModelLoader(CpuModelRuntime::loader(1)), modelQueue, *main, clock, nullptr);
    LanguageModelArchive archive{server.url(), static_cast<std::int64_t>(body.size()), 1'000'000,
                                 testing::sha256Of(body), "tiny-1"};
    std::shared_ptr<LanguageModelStore> store;

    // Kept apart from construction so that a test can alter the manifest first; later changes to
    // it do not go through here again.
    void make() {
        store = LanguageModelStore::create({.archive = archive,
                                            .url = archive.url,
                                            .folder = folder,
                                            .service = service,
                                            .http = std::make_shared<CurlHttpClient>(),
                                            .extractor = std::make_shared<LibarchiveExtractor>(),
                                            .queue = work,
                                            .main = main});
    }
    // Drives the main queue until the download and installation are over.
    LanguageModelStore::Status settle() {
        // A stuck download ends in a failed expectation on the last status instead of a test that
        // hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            main->runUntilIdle();
            const auto kind = store->status().peek().kind;
            // Every other kind counts as over, so settle() belongs after download(): called on an
            // idle store, it returns at once.
            if (kind != Kind::downloading && kind != Kind::installing) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return store->status().peek();
    }
};

TEST(LanguageModelStoreLoopback, DownloadsInstallsAndTheServiceLoadsTheModel) {
    LoopbackStore t;
    t.make();
    t.store->download();
    const auto status = t.settle();
    ASSERT_EQ(status.kind, Kind::installed) << status.reason;
    EXPECT_EQ(t.folder.installedDirectory("tiny-1"), t.folder.modelDirectory());
    // The archive is not kept once its contents are installed.
    EXPECT_FALSE(fs::exists(t.folder.downloadFile()));
    ASSERT_TRUE(t.service->isAvailable());
    const auto scores = t.service->sequenceScoresWaiting({u"привет"}, 30);
    // Each level can be absent: the whole answer, or the scores of one sequence within it.
    ASSERT_TRUE(scores && scores->size() == 1 && (*scores)[0]);
    EXPECT_FALSE((*scores)[0]->empty());
    EXPECT_TRUE(t.service->isLoaded());

    t.store->remove();
    // No settle() in between: removal shows in the status, on disk and in the service as soon as
    // remove() returns.
    EXPECT_EQ(t.store->status().peek().kind, Kind::missing);
    EXPECT_FALSE(fs::exists(t.folder.modelDirectory()));
    EXPECT_FALSE(t.service->isAvailable());
}

TEST(LanguageModelStoreLoopback, AnInterruptedDownloadGoesOnWhereItStopped) {
    LoopbackStore t;
    t.make();
    // Stopping halfway leaves both parts non-empty, so a restart from zero and a resume cannot be
    // confused.
    const std::size_t half = t.body.size() / 2;
    t.server.cutNextAfter(half);
    t.store->download();
    auto status = t.settle();
    ASSERT_EQ(status.kind, Kind::failed);
    EXPECT_EQ(status.reason, "Нет связи с сайтом. Скачанное не пропадёт: «Повторить» продолжит с того же места");
    EXPECT_EQ(fs::file_size(t.folder.downloadFile()), half);

    t.store->download();
    status = t.settle();
    // The digest covers the whole body, so reaching this state also shows that the two halves were
    // joined in the right place.
    ASSERT_EQ(status.kind, Kind::installed) << status.reason;
    const auto requests = t.server.requests();
    // Exactly one request for each download() call: the store did not retry on its own after the
    // break.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].find("Range:"), std::string::npos);
    EXPECT_NE(requests[1].find("Range: bytes=" + std::to_string(half) + "-\r\n"), std::string::npos) << requests[1];
}

TEST(LanguageModelStoreLoopback, AWrongDigestOrAnOversizeArchiveIsRefused) {
    {
        LoopbackStore t;
        // Swaps the first digit for a different one whatever it was, keeping the length, so only
        // the comparison of digests can fail.
        t.archive.sha256[0] = t.archive.sha256[0] == '0' ? '1' : '0';
        t.make();
        t.store->download();
        const auto status = t.settle();
        EXPECT_EQ(status.reason, "Скачанный архив повреждён: контрольная сумма не сходится. Попробуйте ещё раз");
        EXPECT_FALSE(fs::exists(t.folder.modelDirectory()));
        // Unlike after a lost connection, nothing is kept, so the next attempt does not resume
        // from bad bytes.
        EXPECT_FALSE(fs::exists(t.folder.downloadFile()));
        EXPECT_FALSE(t.service->isAvailable());
    }
    {
        LoopbackStore t;
        // The server sends 1000 bytes more than the manifest allows. The digest still fits the
        // body, so the size alone brings the refusal.
        t.archive.size -= 1000;
        t.make();
        t.store->download();
        const auto status = t.settle();
        EXPECT_EQ(status.reason, "Нейросеть скачалась не целиком — попробуйте ещё раз");
        EXPECT_FALSE(fs::exists(t.folder.downloadFile()));
        EXPECT_FALSE(fs::exists(t.folder.modelDirectory()));
    }
}

}  // namespace
}  // namespace tekstush
