/*
 * Checks how user-defined actions are read from JSON, written back and shown. A single record
 * passes through fromJson, which either fills gaps with defaults or rejects it; decodeList drops
 * rejected records and keeps the others in order. encodeList writes the normalised form, which
 * must decode to the same list.
 */
#include "Core/Foundation/Json.h"
#include "Core/Panel/Values/CustomAction.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

constexpr const char* firstID = "11111111-2222-4333-8444-555555555555";
constexpr const char* secondID = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";

// Puts the given members after a valid id and closes the object, so a case built with it can fail
// only through those members.
std::string element(const std::string& members) {
    return std::string(R"({"id":")") + firstID + "\"," + members + "}";
}

}  // namespace

TEST(CustomAction, ReadsEachRecordLeniently) {
    struct Case {
        std::string json;
        bool reads;
        std::u16string title = u"";
        std::string systemImage = "";
        std::u16string templateText = u"";
        CustomAction::Output output = CustomAction::Output::copy;
    };
    // Absent and null members mean the default, and the default icon depends on the kind. A title,
    // icon or template of the wrong type rejects the record, whereas an unusable output merely
    // falls back to copy. The kind and a valid id are required.
    const Case cases[] = {
        {element(R"("kind":"shellScript")"), true, u"", "terminal"},
        {element(R"("kind":"openURL")"), true, u"", "globe"},
        {element(R"("kind":"openURL","title":null,"systemImage":null,"template":null,"output":null)"), true, u"",
         "globe"},
        {element(
             R"("kind":"openURL","title":"Вики","systemImage":"book","template":"https://x/{query}","output":"none")"),
         true, u"Вики", "book", u"https://x/{query}", CustomAction::Output::none},
        {element(R"("kind":"shellScript","output":"replace")"), true, u"", "terminal", u"",
         CustomAction::Output::panel},
        {element(R"("kind":"shellScript","output":"panel")"), true, u"", "terminal", u"", CustomAction::Output::panel},
        {element(R"("kind":"shellScript","output":3)"), true, u"", "terminal"},
        {element(R"("kind":"shellScript","output":"elsewhere")"), true, u"", "terminal"},
        {element(R"("kind":"shellScript","title":5)"), false},
        {element(R"("kind":"shellScript","systemImage":[])"), false},
        {element(R"("kind":"shellScript","template":{})"), false},
        {element(R"("kind":"applescript")"), false},
        {element(R"("kind":null)"), false},
        {element(R"("title":"no kind")"), false},
        {R"({"id":"not-a-uuid","kind":"openURL"})", false},
        {R"({"kind":"openURL"})", false},
        {R"("openURL")", false},
    };
    for (const auto& c : cases) {
        // The dereference needs every case to be well-formed JSON; even the bare string parses and
        // is turned down by fromJson instead.
        auto action = CustomAction::fromJson(*parseJson(c.json));
        ASSERT_EQ(action.has_value(), c.reads) << c.json;
        if (!action) continue;
        EXPECT_EQ(action->id.string(), firstID);
        EXPECT_EQ(action->title, c.title) << c.json;
        EXPECT_EQ(action->systemImage, c.systemImage) << c.json;
        EXPECT_EQ(action->templateText, c.templateText) << c.json;
        EXPECT_EQ(action->output, c.output) << c.json;
    }
}

TEST(CustomAction, ListKeepsReadableElements) {
    // The unreadable record in the middle has the same id as the good one after it. It is dropped
    // without claiming that id, so two elements remain.
    auto list = CustomAction::decodeList(std::string("[") + element(R"("kind":"openURL")") + R"(,{"id":")" + secondID +
                                         R"(","kind":"macro"},)" + R"({"id":")" + secondID +
                                         R"(","kind":"shellScript","output":"replace"}])");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id.string(), firstID);
    EXPECT_EQ(list[1].id.string(), secondID);
    // Damage to the list as a whole, such as a text that is no JSON or no array, gives an empty
    // list just as an array without readable records does.
    for (const char* damaged : {"", "not json", "{}", R"({"id":"x"})", "null", "[1, 2]"})
        EXPECT_TRUE(CustomAction::decodeList(damaged).empty()) << damaged;

    // Written with all six members; "replace" comes back as "panel".
    auto written = CustomAction::encodeList(list);
    EXPECT_NE(written.find(R"("output":"panel")"), std::string::npos);
    EXPECT_EQ(written.find("replace"), std::string::npos);
    // Comparing the lists after the round trip works because "replace" was already turned into
    // panel on the first reading.
    EXPECT_EQ(CustomAction::decodeList(written), list);
    EXPECT_EQ(parseJson(written)->at(0).size(), 6u);
    EXPECT_EQ(CustomAction::encodeList({}), "[]");
}

TEST(CustomAction, DisplayTitle) {
    CustomAction action;
    // A title of nothing but whitespace counts as missing, so the wording comes from the kind; a
    // real title wins over it once trimmed.
    action.title = u"   ";
    EXPECT_EQ(action.displayTitle(), u"Открыть адрес");
    action.kind = CustomAction::Kind::shellScript;
    EXPECT_EQ(action.displayTitle(), u"Выполнить команду");
    action.title = u"\n Сжать \t";
    EXPECT_EQ(action.displayTitle(), u"Сжать");
}

TEST(CustomAction, OutputOnItsOwn) {
    EXPECT_EQ(customActionOutput("replace"), CustomAction::Output::panel);
    EXPECT_EQ(customActionOutput("none"), CustomAction::Output::none);
    // Names are matched with their case. Here an unknown name gives no value, while reading a
    // whole record replaces it with copy.
    EXPECT_FALSE(customActionOutput("Copy"));
    std::size_t symbols = 0;
    for (const auto& group : CustomAction::symbolGroups()) symbols += group.symbols.size();
    // These totals pin the symbol table, so adding or removing a symbol or a group means changing
    // them too.
    EXPECT_EQ(CustomAction::symbolGroups().size(), 9u);
    EXPECT_EQ(symbols, 162u);
}
