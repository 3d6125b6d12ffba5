/*
 * Table tests of two decisions made from plain values: how a later reading of a field compares
 * with the watched selection, and whether a field that turned up is worth watching. Each row's
 * name goes into the failure message.
 */
#include "Core/Selection/DeletionRules.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

TEST(DeletionWatch, Edit) {
    using E = DeletionWatch::Edit;
    // The watch expects 5 of 100 characters to go from position 10, so a plain deletion reads 10,
    // 0, 95. One neighbour may go as well: 94 with the caret at 10 or 9. Any other mix that
    // differs from 10, 5, 100 is otherEdit.
    const DeletionWatch watch{1, 7, 10, 5, 100};
    struct Case {
        const char* name;
        std::int64_t location, length, count;
        E expected;
    } cases[] = {
        {"exactly the selection deleted", 10, 0, 95, E::deleted},
        {"with the character after it", 10, 0, 94, E::deleted},
        {"with the character before it", 9, 0, 94, E::deleted},
        {"caret two before", 8, 0, 94, E::otherEdit},
        {"typed over", 11, 0, 96, E::otherEdit},
        {"nothing changed", 10, 5, 100, E::unchanged},
        {"selection shrunk", 10, 3, 100, E::otherEdit},
        {"caret moved", 15, 0, 100, E::otherEdit},
        {"deleted, caret elsewhere", 12, 0, 95, E::otherEdit},
        {"two neighbours went too", 9, 0, 93, E::otherEdit},
    };
    for (const auto& c : cases) EXPECT_EQ(watch.edit(c.location, c.length, c.count), c.expected) << c.name;
}

TEST(PendingFieldWatch, Decide) {
    using K = PendingFieldWatch::Decision::Kind;
    // The padded text matches the field's bare word, and the match yields a DeletionWatch with 4
    // and 7 taken from here and 3, 5 and 40 from the field.
    const PendingFieldWatch watch{4, 7, u" текст\n"};
    const FieldSnapshot selected{true, u"текст", 3, 5, 40};
    // Copies the matching snapshot before changing it, so a row differs from the accepted case in
    // one respect.
    auto with = [&](auto change) {
        FieldSnapshot f = selected;
        change(f);
        return f;
    };
    struct Case {
        const char* name;
        std::optional<FieldSnapshot> field;
        bool deleteKey;
        PendingFieldWatch::Decision expected;
    } cases[] = {
        {"no field yet", std::nullopt, false, {K::keepWaiting}},
        {"no field yet after Delete", std::nullopt, true, {K::keepWaiting}},
        {"same text apart from white space", selected, false, {K::observe, DeletionWatch{4, 7, 3, 5, 40}}},
        {"different text", with([](FieldSnapshot& f) { f.selectedText = u"другое"; }), false, {K::giveUp}},
        {"not editable", with([](FieldSnapshot& f) { f.isEditable = false; }), false, {K::giveUp}},
        {"empty selection", with([](FieldSnapshot& f) { f.selectedLength = 0; }), false, {K::giveUp}},
        {"no range", with([](FieldSnapshot& f) { f.selectedLocation.reset(); }), false, {K::giveUp}},
        {"no count", with([](FieldSnapshot& f) { f.characterCount.reset(); }), false, {K::giveUp}},
        {"Delete left an empty selection", with([](FieldSnapshot& f) { f.selectedLength = 0; }), true, {K::deleted}},
        {"Delete but still selected", selected, true, {K::giveUp}},
    };
    for (const auto& c : cases) EXPECT_EQ(watch.decide(c.field, c.deleteKey), c.expected) << c.name;
}

}  // namespace
