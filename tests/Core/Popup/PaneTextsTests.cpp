/*
 * Checks the Russian titles and messages of the popup's panes. The titles are built from a phase
 * value: a finished phase with issues adds their number and a noun in the matching plural form,
 * and the other phases tested give the bare service name. Only the number of issues matters here,
 * so withIssues builds corrections of empty entries.
 */
#include "Core/Foundation/Text.h"
#include "Core/Popup/PaneTexts.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// Both lists are resized together, which keeps one choice per issue.
TextCorrection withIssues(std::size_t n) {
    TextCorrection c;
    c.issues.resize(n);
    c.choices.resize(n);
    return c;
}

TEST(PaneTexts, TitlesCountErrorsAndChangesInRussian) {
    struct Case {
        std::size_t n;
        std::u16string_view spelling, typography;
    };
    // The last digits pick the form: 21 and 101 go with 1, 22 and 104 with 2 to 4, while 11 to 14
    // take the third form, also after a hundred, as in 111 and 112.
    for (const auto& c : {
             Case{1, u"ошибка", u"правка"},
             Case{21, u"ошибка", u"правка"},
             Case{101, u"ошибка", u"правка"},
             Case{2, u"ошибки", u"правки"},
             Case{3, u"ошибки", u"правки"},
             Case{22, u"ошибки", u"правки"},
             Case{104, u"ошибки", u"правки"},
             Case{5, u"ошибок", u"правок"},
             Case{11, u"ошибок", u"правок"},
             Case{12, u"ошибок", u"правок"},
             Case{14, u"ошибок", u"правок"},
             Case{111, u"ошибок", u"правок"},
             Case{112, u"ошибок", u"правок"},
         }) {
        const auto n = utf16(std::to_string(c.n));
        EXPECT_EQ(PaneTexts::spellingTitle(PanelSpelling::Done{withIssues(c.n)}),
                  u"Яндекс Спеллер · " + n + u" " + std::u16string(c.spelling));
        EXPECT_EQ(PaneTexts::typographyTitle(PanelTypography::Done{withIssues(c.n)}),
                  u"Типограф · " + n + u" " + std::u16string(c.typography));
    }
    // Thousands are set apart by a no-break space, and the noun still follows the last digits:
    // 1234 ends in 34 and takes the form for 4.
    EXPECT_EQ(PaneTexts::spellingTitle(PanelSpelling::Done{withIssues(1000)}), u"Яндекс Спеллер · 1\u00A0000 ошибок");
    EXPECT_EQ(PaneTexts::typographyTitle(PanelTypography::Done{withIssues(1234)}), u"Типограф · 1\u00A0234 правки");
    for (const PanelSpelling::Phase& phase :
         {PanelSpelling::Phase{PanelSpelling::Checking{}}, PanelSpelling::Phase{PanelSpelling::Failed{u"нет"}},
          PanelSpelling::Phase{PanelSpelling::Done{withIssues(0)}}})
        EXPECT_EQ(PaneTexts::spellingTitle(phase), u"Яндекс Спеллер");
    EXPECT_EQ(PaneTexts::typographyTitle(PanelTypography::Working{}), u"Типограф");
    EXPECT_EQ(PaneTexts::typographyTitle(PanelTypography::Done{withIssues(0)}), u"Типограф");
}

TEST(PaneTexts, TransformGroupsAndHelp) {
    EXPECT_EQ(PaneTexts::transformGroup(PasteTransform::uppercase),
              PaneTexts::transformGroup(PasteTransform::lowercase));
    EXPECT_NE(PaneTexts::transformGroup(PasteTransform::uppercase),
              PaneTexts::transformGroup(PasteTransform::numberWords));
    for (const auto transform : PasteTransforms::allCases()) EXPECT_GT(PaneTexts::transformGroup(transform), 0);
    // The help text is cut to 500 characters, and no ellipsis is added.
    EXPECT_EQ(PaneTexts::transformHelp(std::u16string(501, u'ё')), std::u16string(500, u'ё'));
    EXPECT_EQ(PaneTexts::translationTitle(std::nullopt), u"Перевод");
    // The word is quoted as given, with its outer spaces.
    EXPECT_EQ(PaneTexts::definitionNotFound(u" кот "), u"В словарях системы нет статьи для « кот ».");
}

}  // namespace
}  // namespace tekstush
