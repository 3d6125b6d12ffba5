/*
 * Checks how PopupItem::resolve turns a list of action ids into the buttons and separators of the
 * popup. The calls pass a layout, the custom actions, the text with its editable flag, and the
 * required actions. Most results go through describe, which flattens items to strings so that one
 * comparison covers order, identity and separators. The expected lists keep the layout's order,
 * lose the actions that the text or the flag rules out, and have their separators judged by what
 * remains.
 */
#include "Core/Popup/PopupItem.h"

#include "Core/Foundation/Text.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Items = std::vector<PopupItem>;

// The "|" prefix marks a separator, so a failed comparison shows at once whether a button or a
// separator is out of place. Buttons appear under their raw value, such as "copy" or "custom:"
// followed by a UUID.
std::vector<std::string> describe(const Items& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.isSeparator() ? "|" + item.identity().id.string() : item.identity().rawValue());
    return out;
}

const std::string defaultSeparator = "|5E9A2A7C-0000-4000-8000-000000000001";
const std::string requiredSeparator = "|5C0B7E2A-1D3F-4E8B-9A6C-2F4D8E1B3A70";

PopupActionID b(TextAction a) {
    return PopupActionID::builtIn(a);
}
// The format pads n with zeros to the twelve digits of the last UUID group, so sep(1) ends in
// 000000000001, the spelling used in the expected lists. A number with more digits would no longer
// give a well-formed UUID to dereference.
PopupActionID sep(int n) {
    return PopupActionID::separator(*UUID::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)));
}

TEST(PopupItemResolve, DefaultLayout) {
    struct Case {
        std::u16string text;
        bool editable;
        std::vector<std::string> expected;
    };
    // The long texts sit on the edges of the limits. 10,000 letters still allow the spelling check
    // and 20,000 do not; 20,000 still allow typography and 20,001 do not. The definition is
    // already gone at 10,000, while cut and paste depend on the editable flag and not on length.
    const std::vector<Case> cases{
        {u"слово",
         false,
         {"copy", defaultSeparator, "search", "translate", "transform", "spellcheck", "typography", "define", "more"}},
        {u"слово",
         true,
         {"copy", "cut", "paste", defaultSeparator, "search", "translate", "transform", "spellcheck", "typography",
          "define", "more"}},
        {std::u16string(20'001, u'a'), false, {"copy", defaultSeparator, "search", "translate", "transform", "more"}},
        {std::u16string(20'000, u'a'),
         false,
         {"copy", defaultSeparator, "search", "translate", "transform", "typography", "more"}},
        {std::u16string(10'000, u'a'),
         false,
         {"copy", defaultSeparator, "search", "translate", "transform", "spellcheck", "typography", "more"}},
    };
    for (const auto& c : cases) {
        const auto items = PopupItem::resolve(PopupActionID::defaultLayout(), {}, {c.text, c.editable}, {});
        EXPECT_EQ(describe(items), c.expected) << c.text.size();
    }
    const auto first = PopupItem::resolve(PopupActionID::defaultLayout(), {}, {u"x", false}, {});
    ASSERT_TRUE(first[0].asButton());
    EXPECT_EQ(first[0].asButton()->title, u"Копировать");
    EXPECT_EQ(first[0].asButton()->systemImage, "doc.on.doc");
}

// Tells limits in UTF-16 units apart from limits in graphemes by using texts where the two counts
// differ.
TEST(PopupItemResolve, LimitsCountTheirOwnUnits) {
    const std::vector<PopupActionID> layout{b(TextAction::transform), b(TextAction::spellcheck),
                                            b(TextAction::typography)};
    // An astral character counts as two units but one grapheme.
    std::u16string astral;
    // 5,000 emoji make 10,000 units but 5,000 graphemes. With the final letter the text is one
    // unit over the spelling limit, so the check must vanish although a grapheme count of 5,001
    // would have let it through.
    for (int i = 0; i < 5'000; ++i) astral += u"😀";
    astral += u"a";  // 10,001 units
    EXPECT_EQ(describe(PopupItem::resolve(layout, {}, {astral, false}, {})),
              (std::vector<std::string>{"transform", "typography"}));

    std::u16string graphemes;
    // The text is 200,000 units long yet exactly 100,000 graphemes, and the transform action
    // stays. One more letter makes 100,001 graphemes and removes it, which leaves the list empty.
    for (int i = 0; i < 100'000; ++i) graphemes += u"е\u0301";  // one grapheme, two units
    EXPECT_EQ(describe(PopupItem::resolve(layout, {}, {graphemes, false}, {})),
              (std::vector<std::string>{"transform"}));
    graphemes += u"x";
    EXPECT_TRUE(PopupItem::resolve(layout, {}, {graphemes, false}, {}).empty());
}

TEST(PopupItemResolve, SeparatorsNeverLeadTrailOrDouble) {
    struct Case {
        std::vector<PopupActionID> layout;
        bool editable;
        std::vector<std::string> expected;
    };
    // Not editable, so cut and paste fall out and the separators next to them must be judged
    // again. In the first case sep(1) would then lead; in the third, sep(1) and sep(2) become
    // neighbours and the earlier one survives.
    const std::vector<Case> cases{
        {{b(TextAction::cut), b(TextAction::paste), sep(1), b(TextAction::search)}, false, {"search"}},
        {{sep(1), b(TextAction::copy), sep(2), sep(3)}, false, {"copy"}},
        {{b(TextAction::copy), sep(1), b(TextAction::cut), sep(2), b(TextAction::search)},
         false,
         {"copy", "|00000000-0000-4000-8000-000000000001", "search"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(PopupItem::resolve(c.layout, {}, {u"x", c.editable}, {})), c.expected);
    }
}

TEST(PopupItemResolve, CustomActionsNeedALiveNonBlankTemplate) {
    const auto shell = *UUID::parse("11111111-1111-4111-8111-111111111111");
    const auto url = *UUID::parse("22222222-2222-4222-8222-222222222222");
    const auto blank = *UUID::parse("33333333-3333-4333-8333-333333333333");
    const auto gone = *UUID::parse("44444444-4444-4444-8444-444444444444");
    // The first two titles are blank and must be replaced by a default that depends on the kind.
    // The third has a title but a template of white space, so its button must not appear.
    const std::vector<CustomAction> actions{
        {shell, u"  ", "terminal", CustomAction::Kind::shellScript, u"wc -w", CustomAction::Output::panel},
        {url, u"", "globe", CustomAction::Kind::openURL, u"https://example.org/?q={text}", CustomAction::Output::copy},
        {blank, u"Пусто", "star", CustomAction::Kind::shellScript, u" \n ", CustomAction::Output::copy},
    };
    // The id `gone` matches no action in the list. Once it and `blank` drop out, sep(1) and sep(2)
    // touch and sep(3) trails, so a single separator is left between copy and the two live
    // actions.
    const std::vector<PopupActionID> layout{b(TextAction::copy),          sep(1), PopupActionID::custom(gone),
                                            PopupActionID::custom(blank), sep(2), PopupActionID::custom(shell),
                                            PopupActionID::custom(url),   sep(3), PopupActionID::custom(gone)};
    const auto items = PopupItem::resolve(layout, actions, {u"x", false}, {});
    // An assertion and not an expectation, because the lines below index items 2 and 3 and need
    // the list to have that length.
    ASSERT_EQ(describe(items), (std::vector<std::string>{"copy", "|00000000-0000-4000-8000-000000000001",
                                                         "custom:" + shell.string(), "custom:" + url.string()}));
    EXPECT_EQ(items[2].asButton()->title, u"Выполнить команду");
    EXPECT_EQ(items[2].asButton()->systemImage, "terminal");
    EXPECT_EQ(items[3].asButton()->title, u"Открыть адрес");
}

// A required action missing from the layout is put in front, followed by a separator with its own
// fixed id. That separator is left out when nothing follows it, as with cut on text that is not
// editable. A layout that already holds copy resolves as if nothing were required.
TEST(PopupItemResolve, RequiredActionsComeFirst) {
    const std::vector<TextAction> copy{TextAction::copy};
    const std::vector<PopupActionID> noCopy{b(TextAction::search), b(TextAction::more)};
    EXPECT_EQ(describe(PopupItem::resolve(noCopy, {}, {u"x", false}, copy)),
              (std::vector<std::string>{"copy", requiredSeparator, "search", "more"}));
    EXPECT_EQ(describe(PopupItem::resolve({b(TextAction::cut)}, {}, {u"x", false}, copy)),
              (std::vector<std::string>{"copy"}));
    EXPECT_EQ(describe(PopupItem::resolve(PopupActionID::defaultLayout(), {}, {u"x", false}, copy)),
              describe(PopupItem::resolve(PopupActionID::defaultLayout(), {}, {u"x", false}, {})));
}

TEST(PopupItemResolve, EmptyTextNeverOffersTheDefinition) {
    const auto items = PopupItem::resolve(PopupActionID::defaultLayout(), {}, {u"", true}, {});
    for (const auto& item : items) EXPECT_NE(item.identity(), b(TextAction::define));
    // A line break also rules the definition out, even though the text is not empty.
    EXPECT_TRUE(PopupItem::resolve({b(TextAction::define)}, {}, {u"две\nстроки", true}, {}).empty());
}

}  // namespace
}  // namespace tekstush
