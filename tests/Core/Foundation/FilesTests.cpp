/*
 * Exercises the file helpers on a real file system: atomic writes, bounded reads, private folders,
 * copies set aside and files that grow. Each test works in a temporary folder of its own, which
 * the fixture makes and removes. Failures are provoked for real, with size limits, FIFOs, links
 * and removed permissions, and the tests then check both the reported failure and what is left on
 * disk.
 */
#include "Core/Foundation/FileFaults.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/GrowingFile.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <fstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>

using namespace tekstush;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder under /tmp, so counting its entries shows whether a helper left
// something behind.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/tekstush-files-XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    // The owner's rights are restored first: without them remove_all could not list or empty the
    // folder.
    void TearDown() override {
        ::chmod(root_.c_str(), 0700);
        fs::remove_all(root_);
    }
    static unsigned mode(const fs::path& p) {
        struct stat info {};
        ::stat(p.c_str(), &info);
        // Keeps only the permission bits, since st_mode also holds the file's type.
        return info.st_mode & 0777;
    }
    fs::path root_;
};

}  // namespace

TEST_F(FilesTest, AtomicWriteCreatesPrivateFile) {
    const fs::path file = root_ / "history.json";
    ASSERT_TRUE(writeFileAtomically(file, "{}"));
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(readFile(file, 100), "{}");
    // The second write goes over an existing file, so this covers replacing as well as creating.
    ASSERT_TRUE(writeFileAtomically(file, "[1]"));
    EXPECT_EQ(readFile(file, 100), "[1]");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);  // no temporaries left
}

TEST_F(FilesTest, FailedWriteKeepsTheOldFileAndRemovesTheTemporary) {
    const fs::path file = root_ / "history.json";
    ASSERT_TRUE(writeFileAtomically(file, "old"));
    // A file-size limit makes the write itself fail, even for root.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit also raises SIGXFSZ, which by default ends the process; ignored, it
    // leaves the write to fail with an error.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. 16 bytes is
    // well under the 4096 to be written.
    tiny.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    // The result is kept and checked only after the limit and the signal are put back: a failed
    // ASSERT returns at once and would leave both changed for the tests that follow.
    auto result = writeFileAtomically(file, std::string(4096, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().message.empty());
    EXPECT_EQ(readFile(file, 100), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, FailedRenameKeepsTheOldFileAndRemovesTheTemporary) {
    // A folder in the file's place makes the rename fail after the data was written.
    const fs::path target = root_ / "target";
    fs::create_directory(target);
    fs::create_directory(target / "occupied");
    auto result = writeFileAtomically(target, "new");
    ASSERT_FALSE(result);
    EXPECT_TRUE(fs::is_directory(target));
    // Counts only the entries directly in root_, so the one found is the target folder and not a
    // temporary beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, FoldersAreCreatedPrivate) {
    const fs::path folder = root_ / "a" / "b";
    ASSERT_TRUE(ensureFolder(folder));
    // The missing parent is made by the same call and must be just as private as the folder asked
    // for.
    EXPECT_EQ(mode(root_ / "a"), 0700u);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_TRUE(ensureFolder(folder));  // idempotent
    // A regular file in the folder's place is refused, not replaced.
    writeFileAtomically(root_ / "file", "x");
    EXPECT_FALSE(ensureFolder(root_ / "file"));
}

TEST_F(FilesTest, ReadIsBounded) {
    const fs::path file = root_ / "big";
    ASSERT_TRUE(writeFileAtomically(file, std::string(1000, 'x')));
    EXPECT_FALSE(readFile(file, 999));
    // The bound is inclusive: 1000 bytes pass at 1000 and fail at 999.
    EXPECT_EQ(readFile(file, 1000)->size(), 1000u);
    EXPECT_FALSE(readFile(root_ / "missing", 10));
    EXPECT_FALSE(readFile(root_, 10));  // a folder is no file
    // Files under /proc state no size: they are read to their end, and still within the bound.
    const auto comm = readFile("/proc/self/comm", 64);
    ASSERT_TRUE(comm);
    EXPECT_TRUE(comm->ends_with("\n")) << *comm;
    EXPECT_GT(comm->size(), 1u);
    // With no size stated in advance, the bound can only be noticed while reading.
    EXPECT_FALSE(readFile("/proc/self/maps", 10));
    EXPECT_GT(readFile("/proc/self/maps", 1 << 20).value_or("").size(), 4096u);  // longer than one read
}

// An absolute XDG value is used with the program's folder added; a relative one is passed over,
// and the default under HOME takes its place, here /home/u/.config.
TEST_F(FilesTest, XdgFoldersFollowTheEnvironment) {
    ::setenv("XDG_DATA_HOME", "/x/data", 1);
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    ::setenv("HOME", "/home/u", 1);
    ::setenv("XDG_CACHE_HOME", "/x/cache", 1);
    EXPECT_EQ(dataFolder(), fs::path("/x/data/Tekstush"));
    EXPECT_EQ(configFolder(), fs::path("/home/u/.config/Tekstush"));
    EXPECT_EQ(cacheFolder(), fs::path("/x/cache/Tekstush"));
    ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(cacheFolder(), fs::path("/home/u/.cache/Tekstush"));
}

TEST_F(FilesTest, WithoutHomeTheFoldersComeFromTheUserDatabaseNeverTmp) {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    const char* old = std::getenv("HOME");
    // Copied, because setenv and unsetenv may invalidate the pointer from getenv. After that, old
    // only tells whether HOME was set at all.
    const std::string saved = old ? old : "";
    const fs::path home = ::getpwuid(::getuid())->pw_dir;
    // The cast gives the list one element type: a bare nullptr beside string literals would not
    // compile.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative"}) {
        if (value)
            ::setenv("HOME", value, 1);
        else
            ::unsetenv("HOME");
        // Unset, empty and relative all count as no HOME, and the user database decides.
        EXPECT_EQ(homeFolder(), home);
        EXPECT_EQ(dataFolder(), home / ".local/share/Tekstush");
        EXPECT_EQ(configFolder(), home / ".config/Tekstush");
    }
    if (old) ::setenv("HOME", saved.c_str(), 1);
}

TEST_F(FilesTest, OnlyOwnPrivateFoldersAreAccepted) {
    const fs::path open = root_ / "open";
    fs::create_directory(open);
    ::chmod(open.c_str(), 0777);
    // The check also repairs: an own folder that others may write to is accepted, but loses their
    // rights, 0777 becoming 0700.
    EXPECT_TRUE(checkOwnFolder(open));
    EXPECT_EQ(mode(open), 0700u);
    ::chmod(open.c_str(), 0757);
    EXPECT_TRUE(ensureFolder(open));
    EXPECT_EQ(mode(open), 0700u);

    const fs::path readable = root_ / "readable";
    fs::create_directory(readable);
    ::chmod(readable.c_str(), 0755);
    EXPECT_TRUE(checkOwnFolder(readable));
    EXPECT_EQ(mode(readable), 0755u);  // others may look, not plant

    // A folder that does not exist yet passes the check, as there is nothing to object to.
    EXPECT_TRUE(checkOwnFolder(root_ / "missing"));
    fs::create_directory_symlink(open, root_ / "link");
    // The link leads to a folder that was accepted just above, so it is the link itself that is
    // refused.
    EXPECT_FALSE(checkOwnFolder(root_ / "link"));
    EXPECT_FALSE(ensureFolder(root_ / "link"));

    // Stands after everything an ordinary user can check, so only the part that needs chown is
    // skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder away";
    const fs::path foreign = root_ / "foreign";
    fs::create_directory(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(checkOwnFolder(foreign));
    EXPECT_FALSE(ensureFolder(foreign));
}

TEST_F(FilesTest, ABeginningIsReadWithoutTheRest) {
    const fs::path file = root_ / "text";
    ASSERT_TRUE(writeFileAtomically(file, "0123456789"));
    struct Case {
        std::size_t bytes;
        std::string expected;
    };
    // The "?" keeps a failed read apart from an empty result, which is what asking for 0 bytes
    // must give. Asking for 99 gives the ten there are.
    for (const auto& [bytes, expected] : {Case{0, ""}, Case{4, "0123"}, Case{10, "0123456789"}, Case{99, "0123456789"}})
        EXPECT_EQ(readRegularFileBeginning(file, 10, bytes).value_or("?"), expected) << bytes;
    // A file far larger than the memory a caller would spend on it.
    const fs::path sparse = root_ / "sparse";
    std::ofstream(sparse).close();
    // 64 GiB in size but never written to, so its bytes read as zeros. SIZE_MAX lifts the bound,
    // leaving the three bytes asked for as the only limit.
    fs::resize_file(sparse, std::uintmax_t{64} << 30);
    EXPECT_EQ(readRegularFileBeginning(sparse, SIZE_MAX, 3).value_or("?"), std::string(3, '\0'));
}

TEST_F(FilesTest, AnOpenFileIsReadPieceByPieceOrHandedOver) {
    ASSERT_TRUE(writeFileAtomically(root_ / "text", "0123456789"));
    auto file = RegularFile::open(root_ / "text", 10);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 10u);
    std::string read;
    char piece[4];
    // Pieces of 4, 4 and 2 bytes, then 0 at the end. A read error ends the loop too, and the
    // comparison below then shows the missing text.
    for (std::size_t n; (n = file->read(piece, sizeof piece).value_or(0)) > 0;) read.append(piece, n);
    EXPECT_EQ(read, "0123456789");

    RegularFile moved = std::move(*file);
    // From here the descriptor belongs to the caller, who has to close it; the object no longer
    // reads.
    const int descriptor = moved.release();
    ASSERT_GE(descriptor, 0);
    // The offset is shared with the earlier reads and stands at the end, so it is set back before
    // reading again.
    EXPECT_EQ(::lseek(descriptor, 0, SEEK_SET), 0);
    EXPECT_EQ(::read(descriptor, piece, 2), 2);
    ::close(descriptor);
    EXPECT_FALSE(moved.read(piece, sizeof piece));
}

TEST_F(FilesTest, AMappedFileShowsItsBytesUntilItGoes) {
    ASSERT_TRUE(writeFileAtomically(root_ / "text", "0123456789"));
    auto file = MappedFile::open(root_ / "text", 10);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bytes(), "0123456789");
    // A file written anew by rename leaves the mapped one as it was.
    ASSERT_TRUE(writeFileAtomically(root_ / "text", "abc"));
    // The name now leads to another file, but the mapping holds on to the old one. Moving hands
    // the mapping over and leaves the source empty, so only one object is left to release it.
    MappedFile moved = std::move(*file);
    EXPECT_EQ(moved.bytes(), "0123456789");
    EXPECT_TRUE(file->bytes().empty());
    ASSERT_TRUE(writeFileAtomically(root_ / "empty", ""));
    // mmap refuses a length of zero, so an empty file has to succeed without a real mapping.
    auto empty = MappedFile::open(root_ / "empty", 10);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->bytes().empty());
}

TEST_F(FilesTest, ReadFailuresSayWhatHappened) {
    // Reading a beginning, opening to read piece by piece or mapping refuses what reading the whole refuses:
    // the bound is the whole file's.
    enum class Way { whole, beginning, pieces, mapped };
    // The four ways run through the same obstacles and must name the same failure for each.
    for (const Way way : {Way::whole, Way::beginning, Way::pieces, Way::mapped}) {
        // Returns the reason for a refusal. If the file opens after all, EXPECT_FALSE has already
        // failed the test, and the empty value merely avoids asking a success for its error.
        const auto failureOf = [way](const fs::path& path) -> ReadFailure {
            if (way == Way::pieces) {
                auto file = RegularFile::open(path, 100);
                EXPECT_FALSE(file);
                return file ? ReadFailure{} : file.error().failure;
            }
            if (way == Way::mapped) {
                auto file = MappedFile::open(path, 100);
                EXPECT_FALSE(file);
                return file ? ReadFailure{} : file.error().failure;
            }
            auto bytes = way == Way::whole ? readRegularFile(path, 100) : readRegularFileBeginning(path, 100, 1);
            EXPECT_FALSE(bytes);
            return bytes ? ReadFailure{} : bytes.error().failure;
        };
        EXPECT_EQ(failureOf(root_ / "missing"), ReadFailure::missing);
        // A FIFO without a writer would block a plain open forever.
        fault::makeFifo(root_ / "fifo");
        EXPECT_EQ(failureOf(root_ / "fifo"), ReadFailure::notRegular);
        EXPECT_EQ(failureOf(root_), ReadFailure::notRegular);
        // One byte over the bound of 100. The way that reads a beginning asks for a single byte
        // and is refused all the same.
        ASSERT_TRUE(writeFileAtomically(root_ / "big", std::string(101, 'x')));
        EXPECT_EQ(failureOf(root_ / "big"), ReadFailure::tooLarge);
        // The link leads to the file that is too large, yet the answer is notRegular: the link is
        // judged before anything behind it.
        fs::create_symlink(root_ / "big", root_ / "link");
        EXPECT_EQ(failureOf(root_ / "link"), ReadFailure::notRegular);
        // Removed because the next round makes them anew, which fails if the names are taken; the
        // large file is simply written over.
        fs::remove(root_ / "fifo");
        fs::remove(root_ / "link");
    }
    ASSERT_TRUE(writeFileAtomically(root_ / "secret", "x"));
    fault::makeUnreadable(root_ / "secret");
    // Runs in a child process, since dropped capabilities do not come back and would affect the
    // tests that follow. The exit code carries the verdict: 0 only when the read failed as
    // unreadable.
    EXPECT_EXIT(
        {
            fault::dropFileCapabilities();
            auto bytes = readRegularFile(root_ / "secret", 100);
            std::exit(!bytes && bytes.error().failure == ReadFailure::unreadable ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FilesTest, MovingAsideNeverReplacesAnEarlierCopy) {
    const fs::path file = root_ / "preferences.json";
    std::vector<fs::path> moved;
    for (const char* text : {"first", "second", "third"}) {
        ASSERT_TRUE(writeFileAtomically(file, text));
        // The same time stamp for all three forces the names to clash, so the second gets "-2" at
        // the end. The texts differ, because an earlier copy with equal bytes would be removed.
        auto aside = moveAside(file, ".damaged", 1700000000);
        ASSERT_TRUE(aside);
        moved.push_back(*aside);
    }
    EXPECT_EQ(moved[0], root_ / "preferences.json.damaged-1700000000");
    EXPECT_EQ(moved[1], root_ / "preferences.json.damaged-1700000000-2");
    EXPECT_EQ(readFile(moved[0], 100), "first");
    EXPECT_EQ(readFile(moved[2], 100), "third");
    EXPECT_FALSE(fs::exists(file));
    // The file was moved away in the last round, so there is nothing to set aside.
    EXPECT_FALSE(moveAside(file, ".damaged", 1));
}

TEST_F(FilesTest, MovingAsideRemovesOnlyEarlierCopiesWithTheSameBytes) {
    const fs::path file = root_ / "history.json";
    // A file already present before the move; kept tells whether it should still be there
    // afterwards.
    struct Earlier {
        const char* name;
        const char* bytes;
        bool kept;
    };
    const Earlier earlier[] = {
        {"history.json.damaged-1600000000", "broken", false}, {"history.json.damaged-1600000001-2", "broken", false},
        {"history.json.damaged-1600000002", "brokeN", true},   // same size, other bytes
        {"history.json.damaged-1600000003", "broken!", true},  // longer
        {"history.json.other-1600000000", "broken", true},     // set aside for another reason
        {"other.json.damaged-1600000000", "broken", true},
    };
    for (const auto& e : earlier) ASSERT_TRUE(writeFileAtomically(root_ / e.name, e.bytes));
    // Its name fits the pattern of an earlier copy, but opening it to compare bytes could block
    // forever, so it has to be left alone.
    fault::makeFifo(root_ / "history.json.damaged-1600000004");
    ASSERT_TRUE(writeFileAtomically(file, "broken"));
    const auto aside = moveAside(file, ".damaged", 1700000000);
    ASSERT_TRUE(aside);
    // The new copy has the very bytes being looked for and must not be removed along with the old
    // ones.
    EXPECT_EQ(readFile(*aside, 100), "broken");
    for (const auto& e : earlier) EXPECT_EQ(fs::exists(root_ / e.name), e.kept) << e.name;
    EXPECT_EQ(fs::status(root_ / "history.json.damaged-1600000004").type(), fs::file_type::fifo);
}

TEST_F(FilesTest, StaleTemporariesOfOneFileAreRemoved) {
    const fs::path file = root_ / "history.json";
    // A temporary is named by a dot, the file's name, a dot and six characters: "Ab12Yz" fits,
    // while "longer1" has seven and stays.
    for (const char* name : {".history.json.Ab12Yz", ".history.json.longer1", ".other.json.Ab12Yz", "history.json",
                             "history.json.corrupt-1"})
        std::ofstream(root_ / name) << "x";
    removeStaleTemporaries(file);
    // A set, because a folder lists its entries in no fixed order.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(root_)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{".history.json.longer1", ".other.json.Ab12Yz", "history.json",
                                           "history.json.corrupt-1"}));
}

TEST_F(FilesTest, AGrowingFileKeepsWhatItIsToldAndStaysPrivate) {
    const fs::path file = root_ / "download.zip";
    {
        auto grown = GrowingFile::open(file, 0);
        ASSERT_TRUE(grown) << grown.error().message;
        ASSERT_TRUE(grown->append("abcdef"));
        ASSERT_TRUE(grown->sync());
        EXPECT_EQ(grown->size(), 6u);
    }
    EXPECT_EQ(mode(file), 0600u);
    // The cases build on one another in the same file. Keeping 4 of "abcdef" and adding "XY" gives
    // "abcdXY"; keeping all 6 gives "abcdXYXY"; 100 is more than the 8 bytes there, so nothing is
    // kept and the file starts over with "XY".
    const struct {
        std::uint64_t keep;
        std::uint64_t kept;
        std::string after;
    } cases[] = {{4, 4, "abcdXY"}, {6, 6, "abcdXYXY"}, {100, 0, "XY"}};
    for (const auto& c : cases) {
        auto grown = GrowingFile::open(file, c.keep);
        ASSERT_TRUE(grown);
        EXPECT_EQ(grown->kept(), c.kept) << c.keep;
        ASSERT_TRUE(grown->append("XY"));
        // Read while the file is still open, so what is appended must reach it without waiting for
        // a close.
        EXPECT_EQ(readFile(file, 100), c.after) << c.keep;
    }
    {
        auto grown = GrowingFile::open(file, 2);
        // Two bytes were kept on opening, but restart() drops them too, so only "z" remains.
        ASSERT_TRUE(grown && grown->restart() && grown->append("z"));
    }
    EXPECT_EQ(readFile(file, 100), "z");

    ::chmod(file.c_str(), 0644);
    // Opening an existing file that others may read takes their rights away again.
    ASSERT_TRUE(GrowingFile::open(file, 1));
    EXPECT_EQ(mode(file), 0600u);
    fs::create_symlink(file, root_ / "link");
    EXPECT_FALSE(GrowingFile::open(root_ / "link", 0));
    EXPECT_FALSE(GrowingFile::open(root_, 0));
}
