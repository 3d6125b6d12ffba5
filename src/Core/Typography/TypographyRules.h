/*
 * Gives access to the typography rules in three ways: as a constant for code that knows which rule
 * it wants, as lists for code that runs many, and by name for code that holds only a string. The
 * constants are defined in the source file, so users of this header do not need the handlers'
 * declarations. The lists and the lookup work on shared copies of the constants, which callers
 * read but do not own.
 */
#pragma once
// The rule registry: the ninety-five typography rules in their fixed order, with queue and default.

#include "Core/Typography/Typography.h"

#include <vector>

namespace tekstush {

// Has only static members and serves as a scope, so there is no reason to create an object of it.
// Being class members, the rules can share their names with the handler functions in the
// typography namespace without clashing.
struct TypographyRules {
    // The declarations follow the order of the table, but only the list inside all() fixes that
    // order. A constant declared and defined but left out of that list can still be used directly,
    // though it is missing from every lookup.
    static const TypographyRule delBOM;
    static const TypographyRule ruNN;
    static const TypographyRule copy;
    static const TypographyRule cf;
    static const TypographyRule arrow;
    static const TypographyRule ruOrdinals;
    static const TypographyRule ruNumberComma;
    static const TypographyRule times;
    static const TypographyRule mathSigns;
    static const TypographyRule fraction;
    static const TypographyRule replaceTab;
    static const TypographyRule trimLeft;
    static const TypographyRule trimRight;
    static const TypographyRule delTrailingBlanks;
    static const TypographyRule delRepeatSpace;
    static const TypographyRule delRepeatN;
    static const TypographyRule ruSpaceYear;
    static const TypographyRule ruAfterHellip;
    static const TypographyRule squareBracket;
    static const TypographyRule insertFinalNewline;
    static const TypographyRule delLeadingBlanks;
    static const TypographyRule delBetweenExclamationMarks;
    static const TypographyRule delBeforePunctuation;
    static const TypographyRule delBeforePercent;
    static const TypographyRule delBeforeDot;
    static const TypographyRule bracket;
    static const TypographyRule beforeBracket;
    static const TypographyRule afterSemicolon;
    static const TypographyRule afterExclamationMark;
    static const TypographyRule afterQuestionMark;
    static const TypographyRule afterComma;
    static const TypographyRule afterColon;
    static const TypographyRule ruDashMain;
    static const TypographyRule enDashMain;
    static const TypographyRule ruDashYears;
    static const TypographyRule ruDashWeekday;
    static const TypographyRule ruDashKakto;
    static const TypographyRule ruDashTo;
    static const TypographyRule ruDashTime;
    static const TypographyRule ruDashTaki;
    static const TypographyRule ruDashSurname;
    static const TypographyRule ruDashMonth;
    static const TypographyRule ruDashKoe;
    static const TypographyRule ruDashKa;
    static const TypographyRule ruDashIzza;
    static const TypographyRule ruDashIzpod;
    static const TypographyRule ruDashDirectSpeech;
    static const TypographyRule ruDashDecade;
    static const TypographyRule ruDashDe;
    static const TypographyRule ruDashDaysMonth;
    static const TypographyRule ruDashCenturies;
    static const TypographyRule ruHellipQuestion;
    static const TypographyRule ruExclamation;
    static const TypographyRule ruAno;
    static const TypographyRule quote;
    static const TypographyRule hellip;
    static const TypographyRule delDoublePunctuation;
    static const TypographyRule apostrophe;
    static const TypographyRule ruExclamationQuestion;
    static const TypographyRule quoteLink;
    static const TypographyRule digitGrouping;
    static const TypographyRule ruNbspYear;
    static const TypographyRule ruNbspSee;
    static const TypographyRule ruNbspRubleKopek;
    static const TypographyRule ruNbspPS;
    static const TypographyRule ruNbspPage;
    static const TypographyRule ruNbspOOO;
    static const TypographyRule ruNbspMln;
    static const TypographyRule ruNbspInitials;
    static const TypographyRule ruNbspDayMonth;
    static const TypographyRule ruNbspCenturies;
    static const TypographyRule ruNbspAfterNumberSign;
    static const TypographyRule ruNbspAddr;
    static const TypographyRule ruNbspAbbr;
    static const TypographyRule replaceNbsp;
    static const TypographyRule nowrap;
    static const TypographyRule dpi;
    static const TypographyRule beforeShortLastWord;
    static const TypographyRule beforeShortLastNumber;
    static const TypographyRule afterShortWordByList;
    static const TypographyRule afterShortWord;
    static const TypographyRule afterSectionMark;
    static const TypographyRule afterParagraphMark;
    static const TypographyRule afterNumber;
    static const TypographyRule ruNbspYears;
    static const TypographyRule ruNbspM;
    static const TypographyRule ruNbspBeforeParticle;
    static const TypographyRule ruMoneyRuble;
    static const TypographyRule ruMoneyCurrency;
    static const TypographyRule ruDateWeekday;
    static const TypographyRule ruDateFromISO;
    static const TypographyRule ruPhoneNumber;
    static const TypographyRule ruAccent;
    static const TypographyRule repeatWord;
    static const TypographyRule ruSwitchingKeyboardLayout;

    // Every rule, in table order.
    static const std::vector<TypographyRule>& all();
    // The rules of each queue that has any, in table order.
    static const TypographyRulesByQueue& byQueue();
    // Sorts the given rules into one list per queue, keeping their relative order. The result is a
    // new object that holds copies, so it does not depend on the argument afterwards. Use it for a
    // selection of rules; byQueue() has the full table ready.
    static TypographyRulesByQueue groupByQueue(const std::vector<TypographyRule>& rules);
    // Finds a rule by its full name, such as common/space/trimLeft, and returns null if there is
    // none. The pointer leads into the list of all() and must not be deleted; it stays good for as
    // long as that list exists, which is until the program shuts down.
    static const TypographyRule* named(std::string_view name);
};

}  // namespace tekstush
