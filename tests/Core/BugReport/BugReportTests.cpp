#include "Core/BugReport/BugReport.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"
#include "Platform/Fake/FakeWorkspace.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

const UUID reportID = *UUID::parse("1a2b3c4d-0000-4000-8000-00000000abcd");
const Date created = Date::fromUnix(1741338307);  // 2025-03-07T09:05:07Z

AppInfo system() {
    return {.name = u"Текстуш",
            .version = u"1.0",
            .build = u"57",
            .buildDate = Date::fromUnix(1741000000),
            .systemVersion = u"Debian GNU/Linux 12",
            .macModel = u"ThinkPad",
            .modelIdentifier = u"AMD, 31 ГБ памяти",
            .signature = u"в этой системе не применяется"};
}

BugReportDraft draft() {
    BugReportDraft d;
    d.title = u"Панель не появляется";
    d.details = u"Выделяю текст в терминале";
    d.system = system();
    d.sourceApp = SourceApplication{u"Mousepad", "org.xfce.mousepad", std::nullopt, std::nullopt};
    d.settings = {{"historyLimit", u"500"}};
    return d;
}

std::vector<std::string> keysOf(const std::string& encoded) {
    std::vector<std::string> keys;
    const auto json = Json::parse(encoded);
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    return keys;
}

TEST(BugReportDraft, IsBlankOnlyWhenBothTextsAreWhiteSpace) {
    struct Case {
        std::u16string title, details;
        bool blank;
    } cases[] = {
        {u"", u"", true},
        {u"  \n\t", u"\r\n \u00A0", true},
        {u"", u"описание", false},
        {u" заголовок ", u"", false},
    };
    for (const auto& c : cases) {
        BugReportDraft d;
        d.title = c.title;
        d.details = c.details;
        EXPECT_EQ(d.isBlank(), c.blank) << utf8(c.title) << "|" << utf8(c.details);
    }
}

TEST(BugReportDraft, ReportTrimsTheEndsAndKeepsInnerLineBreaks) {
    auto d = draft();
    d.title = u"\n  Заголовок \n";
    d.details = u"  первая строка\n\nвторая\n ";
    const auto report = d.report(reportID, created);
    EXPECT_EQ(report.format, 1);
    EXPECT_EQ(report.id, reportID);
    EXPECT_EQ(report.createdAt, created);
    EXPECT_EQ(report.title, u"Заголовок");
    EXPECT_EQ(report.details, u"первая строка\n\nвторая");
}

TEST(BugReportDraft, SwitchesDecideWhichAttachmentsGo) {
    auto d = draft();
    d.includesSystem = d.includesSourceApp = d.includesSettings = false;
    EXPECT_EQ(keysOf(d.report(reportID, created).encoded()),
              (std::vector<std::string>{"createdAt", "details", "format", "id", "title"}));

    d = draft();
    d.sourceApp.reset();
    d.settings.clear();
    const auto encoded = d.report(reportID, created).encoded();
    // Switched on but unknown: left out; switched on and empty: an empty object.
    EXPECT_EQ(keysOf(encoded),
              (std::vector<std::string>{"createdAt", "details", "format", "id", "settings", "system", "title"}));
    EXPECT_EQ(Json::parse(encoded)["settings"], Json::object());
    EXPECT_NE(encoded.find("\"settings\": {}"), std::string::npos) << encoded;
}

TEST(BugReport, EncodesTheDocumentExactly) {
    auto d = draft();
    d.details = u"см. https://example.org/a/b";
    d.system.copyright.reset();
    const auto encoded = d.report(reportID, created).encoded();
    EXPECT_EQ(encoded, R"({
  "createdAt": "2025-03-07T09:05:07Z",
  "details": "см. https://example.org/a/b",
  "format": 1,
  "id": "1A2B3C4D-0000-4000-8000-00000000ABCD",
  "settings": {
    "historyLimit": "500"
  },
  "sourceApp": {
    "bundleID": "org.xfce.mousepad",
    "name": "Mousepad"
  },
  "system": {
    "build": "57",
    "buildDate": "2025-03-03T11:06:40Z",
    "macModel": "ThinkPad",
    "modelIdentifier": "AMD, 31 ГБ памяти",
    "name": "Текстуш",
    "signature": "в этой системе не применяется",
    "systemVersion": "Debian GNU/Linux 12",
    "version": "1.0"
  },
  "title": "Панель не появляется"
})");
}

TEST(BugReport, ReadsBackWhatItWrites) {
    auto d = draft();
    d.sourceApp = SourceApplication{u"Mousepad", "org.xfce.mousepad", u"0.6.1", u"2"};
    const auto report = d.report(reportID, created);
    EXPECT_EQ(BugReport::decode(report.encoded()), report);

    d.includesSystem = d.includesSourceApp = d.includesSettings = false;
    const auto bare = d.report(reportID, created);
    EXPECT_EQ(BugReport::decode(bare.encoded()), bare);
}

TEST(BugReport, DecodingNeedsTheFiveKeysAndTakesAnyFormat) {
    const std::string whole =
        R"({"format": 7, "id": "1A2B3C4D-0000-4000-8000-00000000ABCD", "createdAt": "2025-03-07T09:05:07Z",
            "title": "t", "details": "d"})";
    const auto decoded = BugReport::decode(whole);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->format, 7);
    for (const char* key : {"format", "id", "createdAt", "title", "details"}) {
        auto json = Json::parse(whole);
        json.erase(key);
        EXPECT_FALSE(BugReport::decode(json.dump())) << key;
    }
    auto nameless = Json::parse(whole);
    nameless["sourceApp"] = {{"bundleID", "x"}};
    EXPECT_FALSE(BugReport::decode(nameless.dump()));
    EXPECT_FALSE(BugReport::decode("not json"));
}

TEST(SourceApplication, SummaryAndDetails) {
    struct Case {
        SourceApplication application;
        std::u16string summary, details;
    } cases[] = {
        {{u"Mousepad", std::nullopt, std::nullopt, std::nullopt}, u"Mousepad", u"Mousepad"},
        {{u"Mousepad", "org.xfce.mousepad", u"0.6.1", std::nullopt},
         u"Mousepad 0.6.1",
         u"Mousepad 0.6.1\norg.xfce.mousepad"},
        {{u"Mousepad", std::nullopt, u"0.6.1", u"2"}, u"Mousepad 0.6.1 (2)", u"Mousepad 0.6.1 (2)"},
        // A build without a version is not shown.
        {{u"Mousepad", "m", std::nullopt, u"2"}, u"Mousepad", u"Mousepad\nm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.application.summary(), c.summary);
        EXPECT_EQ(c.application.details(), c.details);
    }
}

TEST(SourceApplication, OfAProcess) {
    FakeWorkspace workspace(100);
    workspace.setRunning(
        {{.processIdentifier = 100, .bundleIdentifier = "ru.tekstush.app", .localizedName = u"Текстуш"},
         {.processIdentifier = 7, .bundleIdentifier = "org.xfce.mousepad", .localizedName = u"Mousepad"},
         {.processIdentifier = 8, .bundleIdentifier = "xterm"},
         {.processIdentifier = 9}});
    // The program never names itself, though it is running.
    EXPECT_FALSE(SourceApplication::make(100, workspace));
    EXPECT_FALSE(SourceApplication::make(55, workspace));
    EXPECT_EQ(SourceApplication::make(7, workspace),
              (SourceApplication{u"Mousepad", "org.xfce.mousepad", std::nullopt, std::nullopt}));
    EXPECT_EQ(SourceApplication::make(8, workspace),
              (SourceApplication{u"xterm", "xterm", std::nullopt, std::nullopt}));
    EXPECT_EQ(SourceApplication::make(9, workspace),
              (SourceApplication{u"pid 9", std::nullopt, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace tekstush
