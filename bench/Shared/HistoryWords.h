#pragma once
// Words that history texts of the benchmarks are made of: Russian word forms that search by word
// form must find, English words and line breaks.

#include <string>

namespace tekstush::bench {

inline const std::u16string historyWords[] = {
    u"кошка ",    u"кошки ",    u"кошку ",   u"отчёт ",  u"отчёта ", u"встреча ",  u"встречи ", u"договор ",
    u"договора ", u"поставки ", u"в ",       u"и ",      u"на ",     u"четверг ",  u"проект ",  u"проекта ",
    u"Москва ",   u"письмо ",   u"meeting ", u"report ", u"draft ",  u"Thursday ", u"the ",     u"of ",
    u"сегодня ",  u"завтра ",   u"срочно ",  u"счёт ",   u"оплата ", u"оплаты ",   u"клиент ",  u"клиента ",
    u"задача ",   u"задачи ",   u"ёлка ",    u"Ёлки ",   u"\n"};

}  // namespace tekstush::bench
