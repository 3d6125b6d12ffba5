#pragma once
// What the benchmarks' histories are made of: words with Russian word forms that search by word form
// must find, and the history at a realistic worst size.

#include "Core/Clipboard/ClipboardHistory.h"

#include <functional>
#include <random>
#include <string>

namespace tekstush::bench {

inline const std::u16string historyWords[] = {
    u"кошка ",    u"кошки ",    u"кошку ",   u"отчёт ",  u"отчёта ", u"встреча ",  u"встречи ", u"договор ",
    u"договора ", u"поставки ", u"в ",       u"и ",      u"на ",     u"четверг ",  u"проект ",  u"проекта ",
    u"Москва ",   u"письмо ",   u"meeting ", u"report ", u"draft ",  u"Thursday ", u"the ",     u"of ",
    u"сегодня ",  u"завтра ",   u"срочно ",  u"счёт ",   u"оплата ", u"оплаты ",   u"клиент ",  u"клиента ",
    u"задача ",   u"задачи ",   u"ёлка ",    u"Ёлки ",   u"\n"};

// A text of `bytes` units, starting with a tag that sets texts apart.
inline std::u16string textOfSize(std::size_t bytes, std::mt19937& random) {
    static const std::u16string words[] = {u"clipboard ", u"history ", u"meeting ",
                                           u"Thursday ",  u"report ",  u"draft "};
    std::u16string text = u"#" + std::u16string(1, char16_t(u'a' + random() % 26)) + u" ";
    while (text.size() < bytes) text += words[random() % std::size(words)];
    text.resize(bytes);
    return text;
}

// 1,000 items outside collections and 200 inside, texts of 200 bytes at the median with 5% of 100 KB and
// 1% of 1 MiB; `tick` runs after each item.
inline void fillRealisticHistory(ClipboardHistory& history, const std::function<void()>& tick) {
    const auto sizeFor = [](std::size_t index, std::mt19937& random) -> std::size_t {
        if (index % 100 == 7) return 1'048'576;
        if (index % 20 == 3) return 100'000;
        return 100 + random() % 200;
    };
    history.setLimit(1000);
    std::mt19937 random(7);
    for (std::size_t i = 0; i < 1200; ++i) {
        const auto text = textOfSize(sizeFor(i, random), random);
        if (i < 200)
            history.createItem(text, std::nullopt, i % 2 ? u"Work" : u"Личное");
        else
            history.recordCopy(text, ClipboardItem::Origin::systemCopy, std::nullopt);
        tick();
    }
}

}  // namespace tekstush::bench
