/*
 * Feeds captured system texts and build facts to makeAppInfo and compares the strings it returns,
 * so the results don't depend on the machine that runs the tests. Where a text gives nothing
 * usable, a fixed word or another fact takes its place. The finished value then goes out as a
 * report and as JSON, and the JSON is read back to show that nothing is lost. The last test calls
 * the parsing functions directly, with forms that the sample machine doesn't have.
 */
#include "Core/Foundation/Json.h"
#include "Core/System/AppInfo.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// The samples keep the newlines that end such files, and the expected strings show that they must
// be trimmed. Both processor entries name one model, which is to be reported once.
const SystemFacts laptop{
    .osRelease = "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
    .kernelRelease = "6.1.0-18-amd64\n",
    .productVendor = "LENOVO\n",
    .productName = "ThinkPad T14 Gen 3\n",
    .cpuInfo =
        "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD Ryzen 7 PRO 6850U\n\n"
        "processor\t: 1\nmodel name\t: AMD Ryzen 7 PRO 6850U\n",
    .memInfo = "MemTotal:       32212332 kB\nMemFree:         1000 kB\n",
    .sessionType = "x11",
    .desktop = "ubuntu:GNOME",
};

TEST(AppInfo, ReadsTheComputerFromTheSystemFiles) {
    const auto info = makeAppInfo({.version = "1.4", .build = "57"}, laptop);
    EXPECT_EQ(info.name, u"Текстуш");
    EXPECT_EQ(info.version, u"1.4");
    EXPECT_EQ(info.build, u"57");
    // The codename inside PRETTY_NAME doesn't appear: the parentheses hold the kernel release. The
    // colon in the desktop list becomes a slash.
    EXPECT_EQ(info.systemVersion, u"Debian GNU/Linux 12 (6.1.0-18-amd64), X11, ubuntu/GNOME");
    EXPECT_EQ(info.macModel, u"LENOVO ThinkPad T14 Gen 3");
    // 32212332 kB divided by 1048576 is about 30.7, shown as 31.
    EXPECT_EQ(info.modelIdentifier, u"AMD Ryzen 7 PRO 6850U, 31 ГБ памяти");
    EXPECT_FALSE(info.signature.empty());
    EXPECT_FALSE(info.copyright);
}

TEST(AppInfo, FallsBackWhereTheSystemSaysNothing) {
    // With placeholder firmware names the processor moves up to the computer line, and the
    // identifier doesn't repeat it. 400000 kB is about 0.38 of the unit but shows as 1, not 0. The
    // length 21 is passed explicitly because a string built from the bare literal would end at its
    // zero byte.
    struct Case {
        const char* name;
        SystemFacts facts;
        std::u16string system, model, identifier;
    } cases[] = {
        {"nothing readable", {}, u"Linux", u"Компьютер", u"неизвестно"},
        {"virtual machine with placeholder firmware",
         {.osRelease = "NAME=Fedora\nVERSION_ID=40\n",
          .productVendor = "System manufacturer",
          .productName = "To be filled by O.E.M.",
          .cpuInfo = "model name\t: Intel(R) Core(TM) i5\n"},
         u"Fedora 40",
         u"Intel(R) Core(TM) i5",
         u"неизвестно"},
        {"product name already holds the vendor, value cut at a zero byte",
         {.productVendor = "Dell Inc.",
          .productName = std::string("Dell Inc. XPS 13\0junk", 21),
          .memInfo = "MemTotal: 400000 kB\n",
          .sessionType = "tty"},
         u"Linux",
         u"Dell Inc. XPS 13",
         u"1 ГБ памяти"},
        {"broken bytes and malformed memory",
         {.productName = "Box\xff", .memInfo = "MemTotal: lots kB\n"},
         u"Linux",
         u"Box\uFFFD",
         u"неизвестно"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty build facts turn both the version and the build into a dash, whatever the system
        // facts hold.
        const auto info = makeAppInfo({}, c.facts);
        EXPECT_EQ(info.version, u"\u2014");
        EXPECT_EQ(info.build, u"\u2014");
        EXPECT_EQ(info.systemVersion, c.system);
        EXPECT_EQ(info.macModel, c.model);
        EXPECT_EQ(info.modelIdentifier, c.identifier);
    }
}

TEST(AppInfo, ReportHasTheBuildDateLineOnlyWhenKnown) {
    auto info = makeAppInfo({.version = "1.4", .build = "57", .copyright = "© Текстуш"}, laptop);
    const std::u16string tail =
        u"\nСистема: " + info.systemVersion + u"\nКомпьютер: LENOVO ThinkPad T14 Gen 3, " + info.modelIdentifier;
    EXPECT_EQ(info.report(u"UTC"), u"Текстуш 1.4 (57)" + tail);
    info.buildDate = Date::fromUnix(1767225600 + 3600 * 9 + 60 * 5);  // 2026-01-01 09:05 UTC
    EXPECT_EQ(info.report(u"UTC"), u"Текстуш 1.4 (57)\nСобрано: 2026-01-01 09:05" + tail);
    // A dash as the build drops the parentheses as well. The 19 characters compared are 11 for
    // name and version, the line break and the 7 of the next word.
    info.build = u"\u2014";
    EXPECT_EQ(info.report(u"UTC").substr(0, 19), u"Текстуш 1.4\nСобрано");
}

TEST(AppInfo, JsonLeavesAbsentFieldsOutAndReadsBack) {
    auto info = makeAppInfo({.version = "1.4", .build = "57"}, laptop);
    Json json = info;
    EXPECT_FALSE(json.contains("buildDate"));
    EXPECT_FALSE(json.contains("copyright"));
    // An absent optional value must leave no key at all, not a null, so seven keys remain.
    EXPECT_EQ(json.size(), 7u);
    EXPECT_EQ(appInfoFromJson(json), info);

    info.buildDate = Date::fromUnix(1767225600);
    info.copyright = u"© Текстуш";
    json = info;
    EXPECT_EQ(json["buildDate"], "2026-01-01T00:00:00Z");
    EXPECT_EQ(appInfoFromJson(json), info);

    for (const char* key : {"name", "signature"}) {
        // Each round starts from a full copy, so exactly one required key is missing.
        Json missing = json;
        missing.erase(key);
        EXPECT_FALSE(appInfoFromJson(missing)) << key;
    }
    Json wrong = json;
    wrong["buildDate"] = "yesterday";
    EXPECT_FALSE(appInfoFromJson(wrong));
    wrong = json;
    // A number is refused where a string is expected; it isn't converted.
    wrong["version"] = 14;
    EXPECT_FALSE(appInfoFromJson(wrong));
}

TEST(AppInfo, ParsesTheSystemFiles) {
    using namespace SystemFactsParsing;
    // PRETTY_NAME wins over NAME even when it comes later, and either kind of quote is stripped.
    EXPECT_EQ(osName("NAME=Arch\nPRETTY_NAME='Arch Linux'\n"), "Arch Linux");
    EXPECT_EQ(osName("NAME=\"Void\"\n"), "Void");
    EXPECT_EQ(osName("PRETTY_NAME=\"Say \\\"hi\\\"\"\n"), "Say \"hi\"");
    EXPECT_EQ(osName("# nothing\n"), "");
    EXPECT_EQ(cpuModel("processor : 0\nHardware : BCM2835\n"), "BCM2835");
    EXPECT_EQ(memTotalKiB("MemTotal:  1024 kB"), 1024u);
    // Only the kB unit is accepted, so a figure in another unit yields no value, not a wrong
    // amount.
    EXPECT_FALSE(memTotalKiB("MemTotal:  1024 MB"));
    EXPECT_FALSE(memTotalKiB(""));
}

}  // namespace
}  // namespace tekstush
