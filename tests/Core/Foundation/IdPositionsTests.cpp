#include "Core/Foundation/IdPositions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tekstush {
namespace {

UUID idOf(std::uint8_t first, std::uint8_t last) {
    UUID id;
    id.bytes.front() = first;
    id.bytes.back() = last;
    return id;
}

// Ids that differ in one byte, including the zero id, and an id given twice: each found where it first stands,
// and none found that was not given, however full the table.
TEST(IdPositions, FindsEachIdWhereItFirstStands) {
    struct Case {
        const char* name;
        std::vector<UUID> ids;
    };
    std::vector<UUID> many;
    for (int i = 0; i < 3000; ++i) many.push_back(UUID::random());
    std::vector<UUID> near;
    for (int i = 0; i < 256; ++i) near.push_back(idOf(0, static_cast<std::uint8_t>(i)));
    for (int i = 1; i < 256; ++i) near.push_back(idOf(static_cast<std::uint8_t>(i), 0));
    const Case cases[] = {
        {"none", {}},
        {"the zero id", {UUID{}}},
        {"one twice", {idOf(1, 2), idOf(3, 4), idOf(1, 2)}},
        {"one byte apart", near},
        {"random", many},
    };
    for (const auto& c : cases) {
        IdPositions positions(c.ids.size());
        for (std::size_t i = 0; i < c.ids.size(); ++i) positions.insert(c.ids[i], i);
        std::size_t distinct = 0;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            const auto first =
                static_cast<std::size_t>(std::find(c.ids.begin(), c.ids.end(), c.ids[i]) - c.ids.begin());
            if (first == i) ++distinct;
            EXPECT_EQ(positions.find(c.ids[i]), first) << c.name << " " << i;
        }
        EXPECT_EQ(positions.size(), distinct) << c.name;
        EXPECT_FALSE(positions.contains(idOf(0xEE, 0xEF))) << c.name;
        EXPECT_FALSE(positions.contains(UUID::random())) << c.name;
    }
    EXPECT_FALSE(IdPositions().contains(UUID{}));
}

}  // namespace
}  // namespace tekstush
