#include "Core/Suggestions/RussianForms.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Words = std::vector<std::u16string>;

// A small Russian table over the shipped morphology: "бармаглот" is unknown to it, "стекло" is both a noun and
// a form of the verb "стечь". A table views its dictionary's text, which therefore lives for the run.
FrequencyDictionary::Table table() {
    static const auto dictionary = FrequencyDictionary::parse(
        "@ru\n0бармаглот 10\n0дом 10\n3а 10\n4ми 10\n3ом 10\n0стекла 10\n5о 10\n6м 10\n0стечь 10\n");
    return *dictionary.table(LayoutLanguage::russian);
}

TEST(RussianForms, FormsOfSharedLemmasInTableOrder) {
    const RussianForms forms(table(), RussianMorphology::bundled());
    ASSERT_TRUE(RussianMorphology::bundled().dictionary()) << "the shipped morphology is missing";
    EXPECT_EQ(forms.forms(u"бармаглот"), Words{}) << "unknown to the morphology, though in the table";
    EXPECT_EQ(forms.forms(u"домами"), (Words{u"дом", u"дома", u"домами", u"домом"}));
    EXPECT_EQ(forms.forms(u"Дому"), (Words{u"дом", u"дома", u"домами", u"домом"})) << "not in the table itself";
    // Two lemmas merged, each position once, in table order.
    EXPECT_EQ(forms.forms(u"стекло"), (Words{u"стекла", u"стекло", u"стеклом", u"стечь"}));
    EXPECT_EQ(forms.forms(u"стеклом"), (Words{u"стекла", u"стекло", u"стеклом"}));
}

TEST(RussianForms, EmptyWithoutTableOrMorphology) {
    const RussianMorphology noDictionary;
    for (const auto& forms :
         {RussianForms(std::nullopt, RussianMorphology::bundled()), RussianForms(table(), noDictionary)})
        for (const auto* word : {u"дом", u"стекло", u""}) EXPECT_EQ(forms.forms(word), Words{});
}

TEST(RussianForms, BundledUsesTheShippedDictionary) {
    const auto words = RussianForms::bundled().forms(u"книгами");
    ASSERT_FALSE(words.empty());
    EXPECT_NE(std::find(words.begin(), words.end(), u"книга"), words.end());
    EXPECT_NE(std::find(words.begin(), words.end(), u"книги"), words.end());
    const auto* russian = FrequencyDictionary::bundled().table(LayoutLanguage::russian);
    ASSERT_TRUE(russian);
    std::vector<std::size_t> positions;
    for (const auto& word : words) {
        std::size_t at = 0;
        while (at < russian->size() && russian->word(at) != word) ++at;
        positions.push_back(at);
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(std::adjacent_find(positions.begin(), positions.end()), positions.end());
}

}  // namespace
}  // namespace tekstush
