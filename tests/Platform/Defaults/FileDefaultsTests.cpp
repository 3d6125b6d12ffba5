/*
 * Tests a preferences store that keeps typed values in one JSON file: what survives a reopen, when
 * and with which modes it writes, and when it must leave the disk alone. The fixture supplies a
 * random folder and a hand-driven queue, so the one-second write delay passes only when a test
 * advances it. Many tests open the store in an inner block, change a value and let closing flush
 * it, then inspect the raw file or open it again. The block has to end first, since a pending
 * change is not yet on disk.
 */
#include "Core/Foundation/FileFaults.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Platform/Linux/FileDefaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>

using namespace tekstush;
namespace fs = std::filesystem;

namespace {

class FileDefaultsTest : public testing::Test {
protected:
    // Only names are chosen here; neither folder nor file exists until a test or the store creates
    // them.
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tekstush-defaults-" + UUID::random().string());
        path = folder / "Tekstush" / "preferences.json";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Uses the path as it stands at the call, so a test may point it elsewhere first. The last
    // argument is the write delay in seconds.
    std::unique_ptr<FileDefaults> open() { return std::make_unique<FileDefaults>(path, queue, 1.0); }
    // A missing file also gives an empty string, so tests that care about existence ask the file
    // system instead.
    std::string contents() const { return readFile(path, 1 << 20).value_or(""); }
    // The stream is a temporary that closes at the end of its statement, so the bytes are in the
    // file before a store opens it.
    void write(std::string_view bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << bytes;
    }

    fs::path folder, path;
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
};

}  // namespace

TEST_F(FileDefaultsTest, EveryTypeSurvivesARelaunch) {
    const DefaultsValue::Dictionary dictionary{{"a", DefaultsValue(1)}, {"b", DefaultsValue::strings({"x"})}};
    // The values sit at the edges of what JSON keeps. The integer is -(2^53 + 1), which a double
    // would round to -9007199254740992. The data holds seven bytes of text, a NUL and 0xFF, so its
    // length of 9 is passed explicitly; without it the string would end at the NUL.
    const std::map<std::string, DefaultsValue> values{
        {"bool", DefaultsValue(true)},
        {"integer", DefaultsValue(std::int64_t{-9007199254740993})},
        {"double", DefaultsValue(26.0)},
        {"fraction", DefaultsValue(0.2)},
        {"string", DefaultsValue("9:3 «ё»")},
        {"empty", DefaultsValue("")},
        {"data", DefaultsValue::data(std::string("{\"k\":1}\0\xff", 9))},
        {"emptyData", DefaultsValue::data("")},
        {"array", DefaultsValue(DefaultsValue::Array{DefaultsValue("a"), DefaultsValue(2), DefaultsValue::data("z")})},
        {"emptyArray", DefaultsValue(DefaultsValue::Array{})},
        {"dictionary", DefaultsValue(dictionary)},
    };
    {
        auto defaults = open();
        for (const auto& [key, value] : values) defaults->set(key, value);
        // A value can be read back while its write is still pending.
        EXPECT_EQ(defaults->object("double"), DefaultsValue(26.0));
        EXPECT_FALSE(fs::exists(path)) << "written only after the delay";
    }  // closing flushes
    auto defaults = open();
    for (const auto& [key, value] : values) EXPECT_EQ(defaults->object(key), value) << key;
    // Equal counts show that storing typed values adds no helper keys of its own.
    EXPECT_EQ(defaults->keys().size(), values.size());
    EXPECT_FALSE(defaults->object("missing"));
}

// The delay runs from the first unflushed change and is not restarted by later ones. With "a" set
// at 0 s and "b" at 0.5 s, both are on disk at 1.0 s; a restarted delay would end at 1.5 s and
// fail the existence check.
TEST_F(FileDefaultsTest, WritesAreDebouncedAndPrivate) {
    auto defaults = open();
    defaults->set("a", DefaultsValue(1));
    queue->advance(0.5);
    defaults->set("b", DefaultsValue(2));
    EXPECT_FALSE(fs::exists(path));
    queue->advance(0.5);  // one second after the first unflushed change
    ASSERT_TRUE(fs::exists(path));
    auto json = parseJson(contents());
    ASSERT_TRUE(json);
    EXPECT_EQ(*json, Json::parse(R"({"a":1,"b":2})"));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(path.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    defaults->set("a", DefaultsValue(3));
    defaults->flush();
    EXPECT_EQ(parseJson(contents())->at("a"), 3);
    EXPECT_EQ(queue->advance(5), 1u);  // the scheduled write finds nothing left to do
}

// Both the explicit flush and the one on closing must do nothing without a change, or merely
// opening the store would leave a file behind.
TEST_F(FileDefaultsTest, NothingIsWrittenThatWasNotSet) {
    {
        auto defaults = open();
        EXPECT_TRUE(defaults->keys().empty());
        defaults->flush();
    }
    EXPECT_FALSE(fs::exists(path));
}

// Entries the store cannot turn into a value read as absent, yet must survive a rewrite caused by
// other keys.
TEST_F(FileDefaultsTest, KeepsWhatItCannotRead) {
    write(R"({"isEnabled": false, "future": {"kind": "new"}, "nothing": null, "badData": {"$data": "!!"},
              "nested": [1, {"x": 2}], "pasteHotKey": "9:3"})");
    {
        auto defaults = open();
        EXPECT_EQ(defaults->object("isEnabled"), DefaultsValue(false));
        EXPECT_EQ(defaults->object("pasteHotKey"), DefaultsValue("9:3"));
        for (const char* key : {"future", "nothing", "badData", "nested"}) EXPECT_FALSE(defaults->object(key)) << key;
        defaults->set("pasteHotKey", DefaultsValue(""));
        // Setting a key replaces its unreadable entry, so "nested" becomes 1 while the three
        // untouched entries keep their original JSON.
        defaults->set("nested", DefaultsValue(1));
    }
    auto json = parseJson(contents());
    ASSERT_TRUE(json);
    EXPECT_EQ(json->at("future"), Json::parse(R"({"kind": "new"})"));
    EXPECT_TRUE(json->at("nothing").is_null());
    EXPECT_EQ(json->at("badData"), Json::parse(R"({"$data": "!!"})"));
    EXPECT_EQ(json->at("nested"), 1);
    EXPECT_EQ(json->at("pasteHotKey"), "");
}

// The exception to keeping unreadable entries: this one is lost on the next write, while its
// neighbours load normally.
TEST_F(FileDefaultsTest, DeeplyNestedEntriesAreDropped) {
    // Writing such an entry back would take a stack frame per level.
    write(R"({"deep": )" + std::string(200000, '[') + std::string(200000, ']') + R"(, "isEnabled": true})");
    {
        auto defaults = open();
        EXPECT_EQ(defaults->object("isEnabled"), DefaultsValue(true));
        EXPECT_FALSE(defaults->object("deep"));
        // A change is needed to force the rewrite; without one the file would stay as it was, deep
        // entry included.
        defaults->set("historyLimit", DefaultsValue(5));
    }
    auto json = parseJson(contents());
    ASSERT_TRUE(json);
    EXPECT_FALSE(json->contains("deep"));
    EXPECT_EQ(json->at("historyLimit"), 5);
}

TEST_F(FileDefaultsTest, ADamagedFileIsSetAsideBeforeItIsReplaced) {
    write("{\"isEnabled\": tru");
    {
        auto defaults = open();
        EXPECT_TRUE(defaults->keys().empty());
        defaults->set("isEnabled", DefaultsValue(true));
    }
    // Gathers the contents of the set-aside copies, so the rest of their names does not matter.
    // Equal contents would collapse into one set element, which is why the two damaged texts
    // differ.
    const auto copies = [&] {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
            if (entry.path().filename().string().starts_with("preferences.json.corrupt-"))
                found.insert(readFile(entry.path(), 1024).value_or(""));
        return found;
    };
    EXPECT_EQ(copies(), (std::set<std::string>{"{\"isEnabled\": tru"}));
    EXPECT_EQ(parseJson(contents())->at("isEnabled"), true);

    // A second damage within the same second keeps the first copy.
    write("[1, 2]");
    {
        auto defaults = open();
        // "[1, 2]" is valid JSON, but its top level is not an object, so it is treated as damage
        // too.
        EXPECT_TRUE(defaults->keys().empty());
        defaults->set("isEnabled", DefaultsValue(false));
    }
    EXPECT_EQ(copies(), (std::set<std::string>{"{\"isEnabled\": tru", "[1, 2]"}));
}

TEST_F(FileDefaultsTest, NothingIsWrittenWhenTheDamagedFileCannotBeSetAside) {
    // A name at the length limit leaves no room for the copy's suffix, while the temporary file still fits.
    path = folder / "Tekstush" / (std::string(240, 'p') + ".json");
    // The name has 245 bytes. With the usual limit of 255, ten remain, and ".corrupt-" alone takes
    // nine of them.
    write("{\"isEnabled\": tru");
    {
        auto defaults = open();
        defaults->set("isEnabled", DefaultsValue(true));
    }
    // The damaged text stays and the new setting is lost: without a copy, the original may not be
    // replaced.
    EXPECT_EQ(contents(), "{\"isEnabled\": tru");
}

TEST_F(FileDefaultsTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    // A FIFO hung the start before; a plain open of one blocks until a writer comes.
    fs::create_directories(path.parent_path());
    fault::makeFifo(path);
    {
        auto defaults = open();
        EXPECT_TRUE(defaults->keys().empty());
        defaults->set("isEnabled", DefaultsValue(true));
    }
    // Replacing the path with a new file would have turned it into a regular one.
    EXPECT_EQ(fs::status(path).type(), fs::file_type::fifo);
    // The FIFO has to go first, as opening it for writing would block without a reader.
    fs::remove(path);

    write(R"({"isEnabled": false})");
    fault::makeUnreadable(path);
    // Runs in a child process, so the dropped capabilities do not affect later tests. The inner
    // block closes the store while the file is still unreadable; only then does chmod let the
    // child compare the contents and report through its exit code.
    EXPECT_EXIT(
        {
            fault::dropFileCapabilities();
            {
                auto defaults = open();
                defaults->set("isEnabled", DefaultsValue(true));
            }
            ::chmod(path.c_str(), 0600);
            const bool kept = contents() == R"({"isEnabled": false})";
            std::exit(kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FileDefaultsTest, AFolderOfAnotherUserIsNotRead) {
    write(R"({"searchURLTemplate": "https://evil.example/?q={query}"})");
    ::chmod(path.parent_path().c_str(), 0777);
    // Only root can give the folder away, so the test has two outcomes. As root the folder belongs
    // to someone else and the store must neither read nor write there; otherwise it stays ours,
    // merely with mode 0777.
    if (::geteuid() == 0) ::chown(path.parent_path().c_str(), 65534, 65534);
    {
        auto defaults = open();
        if (::geteuid() == 0) {
            EXPECT_FALSE(defaults->object("searchURLTemplate"));
        }
        defaults->set("isEnabled", DefaultsValue(true));
    }
    if (::geteuid() != 0) {
        // Ours but open to all: made private and used.
        struct stat info {};
        ::stat(path.parent_path().c_str(), &info);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    } else {
        EXPECT_EQ(contents(), R"({"searchURLTemplate": "https://evil.example/?q={query}"})");
    }
}

// Conversion is one-sided: the text "12" reads as a number and 1 as true, but 5 does not read as
// text. One element that is not a string rejects the whole list instead of being skipped.
TEST_F(FileDefaultsTest, ReadsConvertAsTheInterfaceSays) {
    write(R"({"number": "12", "flag": 1, "list": ["a", 1], "text": 5})");
    auto defaults = open();
    EXPECT_EQ(defaults->integerForKey("number"), 12);
    EXPECT_TRUE(defaults->boolForKey("flag"));
    EXPECT_FALSE(defaults->stringArrayForKey("list"));
    EXPECT_FALSE(defaults->stringForKey("text"));
}

TEST(FileDefaults, StandardPathFollowsXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. Afterwards the pointer
    // serves only to tell an unset variable from an empty one, so that the environment, shared by
    // the whole process, is put back exactly.
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/tmp/tekstush-xdg", 1);
    EXPECT_EQ(FileDefaults::standardPath(), fs::path("/tmp/tekstush-xdg/Tekstush/preferences.json"));
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
