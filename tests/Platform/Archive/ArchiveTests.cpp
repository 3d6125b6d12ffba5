/*
 * Runs the zip extractor and the model installer against real archives in throwaway folders. Entry
 * lists are turned into zips with libarchive, then unpacked directly or passed to the install
 * step, and the tests look at the files, modes and error messages left on disk. One test also
 * sends its zip through a loopback HTTP server and curl before installing it. The helpers hold no
 * global state, so the tests can run in any order.
 */
#include "Core/Foundation/Files.h"
#include "Core/LanguageModel/LanguageModelArchive.h"
#include "Platform/Http/LoopbackServer.h"
#include "Platform/Linux/LibarchiveExtractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace tekstush;
namespace fs = std::filesystem;

namespace {

class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tekstush-archive-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TemporaryFolder() {
        // With an error_code, remove_all reports a failed removal there instead of throwing out of
        // the destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Filled by position in brace lists, so the field order matters: {"link", "", AE_IFLNK, "/etc"} is
// a link to /etc, while {"top.txt", "top"} is a regular file by default. The link target is read
// for AE_IFLNK entries alone.
struct Entry {
    std::string path;
    std::string contents;
    unsigned type = AE_IFREG;
    std::string link;
};

// Entries are written in list order, which the tests rely on to place a bad entry between good
// ones. The fatal assertions need a void function, and a failing one leaves this function but not
// the calling test.
void writeZip(const fs::path& file, const std::vector<Entry>& entries) {
    struct archive* writer = archive_write_new();
    ASSERT_EQ(archive_write_set_format_zip(writer), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(writer, file.c_str()), ARCHIVE_OK);
    for (const auto& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0755 : 0644);
        if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
        // Folders and links carry no data, so their size is declared as 0 and no data is written
        // for them below.
        archive_entry_set_size(entry, e.type == AE_IFREG ? static_cast<la_int64_t>(e.contents.size()) : 0);
        ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << e.path;
        if (e.type == AE_IFREG) archive_write_data(writer, e.contents.data(), e.contents.size());
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory; the file is complete once this is done.
    archive_write_close(writer);
    archive_write_free(writer);
}

// lstat reports on a link itself and not on its target. The zeroed struct makes the result 0 if
// the path does not exist.
unsigned mode(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// A small model archive with the revision as a line of text. The prefix is put before each path,
// so "LanguageModel/" moves the whole set one folder down and leaves nothing at the top level.
std::vector<Entry> modelEntries(const std::string& revision, const std::string& prefix = "") {
    return {{prefix + "revision.txt", revision + "\n"},
            {prefix + "RuGPT3Small.mlmodelc/", "", AE_IFDIR},
            {prefix + "RuGPT3Small.mlmodelc/model.safetensors", std::string(100'000, 'w')},
            {prefix + "RuGPT3Small.mlmodelc/config.json", "{}"},
            {prefix + "vocab.json", "{\"a\": 5}"},
            {prefix + "merges.txt", "#version: 0.2\n"}};
}

// Serves one file over HTTP on the loopback interface, to one request.
class LoopbackServer {
public:
    explicit LoopbackServer(std::string body) : body_(std::move(body)) {
        // The socket is opened before the thread starts, so a client may connect before accept is
        // reached and waits in the backlog.
        socket_ = tekstush::testing::listenOnLoopback(port_);
        thread_ = std::thread([this] {
            const int client = ::accept(socket_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[1024];
            // The request head may arrive in pieces. Searching the whole text gathered so far also
            // finds a blank line split across two reads.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            const std::string response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                                         "\r\nConnection: close\r\n\r\n" + body_;
            // write may take fewer bytes than offered, so each round continues after the part
            // already sent.
            for (std::size_t sent = 0; sent < response.size();) {
                const ssize_t n = ::write(client, response.data() + sent, response.size() - sent);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(client);
        });
    }
    // The shutdown wakes a thread still blocked in accept, so the join also returns when no client
    // ever came. The socket is closed after the join because the thread uses its number until
    // then.
    ~LoopbackServer() {
        ::shutdown(socket_, SHUT_RDWR);
        thread_.join();
        ::close(socket_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/model.zip"; }

private:
    std::string body_;
    int socket_ = -1;
    int port_ = 0;
    std::thread thread_;
};

bool download(const std::string& url, const fs::path& file) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // No write callback is set, so curl writes the body to this FILE itself.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    // Makes a status of 400 or above a failure; otherwise an error page would be saved as if it
    // were the file.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // Closing flushes the buffered bytes, so the caller can read the complete file as soon as this
    // returns.
    std::fclose(out);
    return code == CURLE_OK;
}

}  // namespace

// The zip has no entry for nested or nested/deeper, so the extractor must create them itself. The
// entries are stored with 0644 and 0755, yet 0600 and 0700 are expected: the modes in the archive
// must not be taken over.
TEST(LibarchiveExtractor, WritesFilesAndFoldersPrivately) {
    TemporaryFolder temporary;
    const fs::path zip = temporary.path() / "model.zip";
    const fs::path out = temporary.path() / "out";
    fs::create_directory(out);
    writeZip(zip,
             {{"top.txt", "top"}, {"./nested/deeper/file.bin", std::string(70'000, 'x')}, {"empty/", "", AE_IFDIR}});
    LibarchiveExtractor extractor;
    ASSERT_TRUE(extractor.extract(zip, out));
    EXPECT_EQ(readFile(out / "top.txt", 100), "top");
    EXPECT_EQ(readFile(out / "nested/deeper/file.bin", 100'000), std::string(70'000, 'x'));
    EXPECT_TRUE(fs::is_directory(out / "empty"));
    EXPECT_EQ(mode(out / "top.txt"), 0600u);
    EXPECT_EQ(mode(out / "nested"), 0700u);
}

// Each zip holds a good entry, the bad one and another good one. The missing out/escape.txt shows
// that extraction stops at the bad entry instead of skipping it.
TEST(LibarchiveExtractor, RefusesEntriesOutsideTheDestination) {
    const struct {
        std::string name;
        Entry entry;
    } cases[] = {
        {"absolute path", {"/tmp/tekstush-archive-escape", "x"}},  {"parent folder", {"../escape.txt", "x"}},
        {"parent inside", {"inner/../../escape.txt", "x"}},        {"symbolic link", {"link", "", AE_IFLNK, "/etc"}},
        {"link then file", {"inner/link", "", AE_IFLNK, "../.."}},
    };
    for (const auto& c : cases) {
        TemporaryFolder temporary;
        const fs::path zip = temporary.path() / "bad.zip";
        // Two levels below the temporary folder, so a path climbing one or two levels still lands
        // where the checks look. From out, inner/../../escape.txt leads to area/escape.txt.
        const fs::path out = temporary.path() / "area" / "out";
        fs::create_directories(out);
        writeZip(zip, {{"fine.txt", "fine"}, c.entry, {"escape.txt", "late"}});
        LibarchiveExtractor extractor;
        EXPECT_FALSE(extractor.extract(zip, out)) << c.name;
        EXPECT_FALSE(fs::exists(temporary.path() / "escape.txt")) << c.name;
        EXPECT_FALSE(fs::exists(temporary.path() / "area" / "escape.txt")) << c.name;
        EXPECT_FALSE(fs::exists(out / "link")) << c.name;
        EXPECT_FALSE(fs::exists(out / "escape.txt")) << c.name;
    }
    EXPECT_FALSE(fs::exists("/tmp/tekstush-archive-escape"));
}

TEST(LibarchiveExtractor, RefusesWhatIsNoZip) {
    TemporaryFolder temporary;
    const fs::path out = temporary.path() / "out";
    fs::create_directory(out);
    ASSERT_TRUE(writeFileAtomically(temporary.path() / "junk.zip", std::string(5000, 'j')));
    LibarchiveExtractor extractor;
    EXPECT_FALSE(extractor.extract(temporary.path() / "junk.zip", out));
    EXPECT_FALSE(extractor.extract(temporary.path() / "missing.zip", out));
}

TEST(LanguageModelInstall, DownloadedOverLoopbackAndInstalled) {
    TemporaryFolder temporary;
    const fs::path zip = temporary.path() / "published.zip";
    writeZip(zip, modelEntries("2024-05"));
    const std::string bytes = *readFile(zip, 10'000'000);

    const LanguageModelFolder folder(temporary.path() / "Tekstush");
    ASSERT_TRUE(ensureFolder(folder.root()));
    // The address and hash are filled in below: the hash comes from the published zip, not from
    // the download, and the address needs the server's port.
    LanguageModelArchive archive{"", static_cast<std::int64_t>(bytes.size()), 200'000, "", "2024-05"};
    archive.sha256 = *LanguageModelFolder::sha256(zip);
    LoopbackServer server(bytes);
    archive.url = server.url();
    ASSERT_TRUE(download(archive.url, folder.downloadFile()));

    LibarchiveExtractor extractor;
    const auto installed = folder.install(folder.downloadFile(), archive, extractor);
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(folder.installedDirectory("2024-05"), folder.modelDirectory());
    EXPECT_EQ(readFile(folder.modelDirectory() / "RuGPT3Small.mlmodelc/model.safetensors", 200'000),
              std::string(100'000, 'w'));
    // A successful install must leave neither the download nor the partial folder behind.
    EXPECT_FALSE(fs::exists(folder.downloadFile()));
    EXPECT_FALSE(fs::exists(folder.partialDirectory()));
}

// Each case is a readable zip whose contents must be refused. Errors are compared by message,
// which tells a wrong model from a failed unpacking.
TEST(LanguageModelInstall, RealArchiveFailures) {
    using E = LanguageModelInstallError;
    const struct {
        std::string name;
        std::vector<Entry> entries;
        std::string message;
    } cases[] = {
        {"files in a sub-folder", modelEntries("2024-05", "LanguageModel/"), E::wrongModel().errorDescription()},
        {"another revision", modelEntries("2023-01"), E::wrongModel().errorDescription()},
        {"an entry outside",
         [] {
             auto entries = modelEntries("2024-05");
             entries.push_back({"../../evil.txt", "x"});
             return entries;
         }(),
         E::unpackFailed().errorDescription()},
    };
    for (const auto& c : cases) {
        TemporaryFolder temporary;
        const LanguageModelFolder folder(temporary.path() / "Tekstush");
        ASSERT_TRUE(ensureFolder(folder.root()));
        writeZip(folder.downloadFile(), c.entries);
        // Size and hash are taken from the very file being installed, so they match it and the
        // refusal has to come from the entries. The address is not fetched here.
        LanguageModelArchive archive{"https://example.org/m.zip",
                                     static_cast<std::int64_t>(fs::file_size(folder.downloadFile())), 1000,
                                     *LanguageModelFolder::sha256(folder.downloadFile()), "2024-05"};
        LibarchiveExtractor extractor;
        const auto installed = folder.install(folder.downloadFile(), archive, extractor);
        ASSERT_FALSE(installed) << c.name;
        EXPECT_EQ(installed.error().message, c.message) << c.name;
        EXPECT_FALSE(fs::exists(folder.downloadFile())) << c.name;
        EXPECT_FALSE(fs::exists(folder.partialDirectory())) << c.name;
        EXPECT_FALSE(fs::exists(temporary.path() / "evil.txt")) << c.name;
    }
}
