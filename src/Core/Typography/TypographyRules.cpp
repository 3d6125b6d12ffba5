/*
 * Builds the table of typography rules and answers lookups in it. A rule constant ties a name to a
 * queue, a default switch and two forms of one handler: one takes over the text it is given, the
 * other copies it first. all() copies the constants into one list whose order matters, byQueue()
 * splits that list by queue and named() searches it. Both lists are made once, on first use, and
 * do not change afterwards. A new rule needs a declaration, a definition here and an entry in
 * all(); without the entry it still compiles, but neither lookup finds it.
 */
#include "Core/Typography/TypographyRules.h"

#include "Core/Typography/Rules/RuleHandlers.h"

namespace tekstush {

using Q = TypographyQueue;

namespace {

// The copying form, for callers that keep their text.
template <TypographyTakingHandler take>
std::u16string byCopy(const std::u16string& text, TypographyContext& context) {
    // The text arrives by const reference, so a fresh string is made for the handler to use up and
    // the caller's text stays as it was. The context is passed on by reference, not copied, so
    // whatever the handler changes there reaches the caller in this form too. Because the handler
    // is a template argument, each rule gets a plain function of its own whose address is a
    // constant, as the constinit definitions below need.
    return take(std::u16string(text), context);
}

}  // namespace

// The fields are, in order, the name used for lookup, the queue, whether the rule is on by
// default, the copying handler and the taking handler. constinit makes the compiler reject a
// definition that would need initializing at run time, so the constants are ready before any
// dynamic initializer runs, and all() can be called from one. This is the one rule in the start
// queue.
constinit const TypographyRule TypographyRules::delBOM{"common/other/delBOM", Q::start, true,
                                                       byCopy<typography::delBOM>, typography::delBOM};
// Both handler fields must name the same function, since nothing checks that the two forms agree.
// The typography:: prefix cannot be dropped: the initializer of a static member is looked up in
// the class first, so a bare ruNN would mean this rule and not its handler. With delBOM in the
// start queue, this rule heads the default_ list.
constinit const TypographyRule TypographyRules::ruNN{"ru/symbols/NN", Q::default_, true, byCopy<typography::ruNN>,
                                                     typography::ruNN};
// The queue is spelled default_ because default is a C++ keyword. Ninety of the ninety-five rules
// are in it, so for them the place in all() settles the place in that queue's list.
constinit const TypographyRule TypographyRules::copy{"common/symbols/copy", Q::default_, true, byCopy<typography::copy>,
                                                     typography::copy};
constinit const TypographyRule TypographyRules::cf{"common/symbols/cf", Q::default_, true, byCopy<typography::cf>,
                                                   typography::cf};
constinit const TypographyRule TypographyRules::arrow{"common/symbols/arrow", Q::default_, true,
                                                      byCopy<typography::arrow>, typography::arrow};
// A name has three parts: common, ru or en-US, then a group, then the rule itself. The member name
// cannot be worked out from it by one scheme: this one leaves out the group of ru/number/ordinals,
// while the next keeps the group of ru/number/comma.
constinit const TypographyRule TypographyRules::ruOrdinals{"ru/number/ordinals", Q::default_, true,
                                                           byCopy<typography::ruOrdinals>, typography::ruOrdinals};
constinit const TypographyRule TypographyRules::ruNumberComma{
    "ru/number/comma", Q::default_, true, byCopy<typography::ruNumberComma>, typography::ruNumberComma};
constinit const TypographyRule TypographyRules::times{"common/number/times", Q::default_, true,
                                                      byCopy<typography::times>, typography::times};
constinit const TypographyRule TypographyRules::mathSigns{"common/number/mathSigns", Q::default_, true,
                                                          byCopy<typography::mathSigns>, typography::mathSigns};
constinit const TypographyRule TypographyRules::fraction{"common/number/fraction", Q::default_, true,
                                                         byCopy<typography::fraction>, typography::fraction};
constinit const TypographyRule TypographyRules::replaceTab{"common/space/replaceTab", Q::default_, true,
                                                           byCopy<typography::replaceTab>, typography::replaceTab};
constinit const TypographyRule TypographyRules::trimLeft{"common/space/trimLeft", Q::default_, true,
                                                         byCopy<typography::trimLeft>, typography::trimLeft};
constinit const TypographyRule TypographyRules::trimRight{"common/space/trimRight", Q::default_, true,
                                                          byCopy<typography::trimRight>, typography::trimRight};
constinit const TypographyRule TypographyRules::delTrailingBlanks{"common/space/delTrailingBlanks", Q::default_, true,
                                                                  byCopy<typography::delTrailingBlanks>,
                                                                  typography::delTrailingBlanks};
constinit const TypographyRule TypographyRules::delRepeatSpace{
    "common/space/delRepeatSpace", Q::default_, true, byCopy<typography::delRepeatSpace>, typography::delRepeatSpace};
constinit const TypographyRule TypographyRules::delRepeatN{"common/space/delRepeatN", Q::default_, true,
                                                           byCopy<typography::delRepeatN>, typography::delRepeatN};
// Three names lie close together: ru/space/year, ru/nbsp/year and ru/nbsp/years. They are separate
// entries with separate handlers, and a lookup tells them apart only by the full string.
constinit const TypographyRule TypographyRules::ruSpaceYear{"ru/space/year", Q::default_, true,
                                                            byCopy<typography::ruSpaceYear>, typography::ruSpaceYear};
constinit const TypographyRule TypographyRules::ruAfterHellip{
    "ru/space/afterHellip", Q::default_, true, byCopy<typography::ruAfterHellip>, typography::ruAfterHellip};
constinit const TypographyRule TypographyRules::squareBracket{
    "common/space/squareBracket", Q::default_, true, byCopy<typography::squareBracket>, typography::squareBracket};
// Listed among the space rules but placed in the end queue, so its neighbours here have no bearing
// on its place there. What counts is that it stands before nowrap, the other rule of that queue.
// It is off by default, which leaves nowrap as the one end rule that is on.
constinit const TypographyRule TypographyRules::insertFinalNewline{"common/space/insertFinalNewline", Q::end, false,
                                                                   byCopy<typography::insertFinalNewline>,
                                                                   typography::insertFinalNewline};
// Off by default although delTrailingBlanks is on. Each rule has its own switch, so changing one
// of the pair does not change the other.
constinit const TypographyRule TypographyRules::delLeadingBlanks{"common/space/delLeadingBlanks", Q::default_, false,
                                                                 byCopy<typography::delLeadingBlanks>,
                                                                 typography::delLeadingBlanks};
constinit const TypographyRule TypographyRules::delBetweenExclamationMarks{
    "common/space/delBetweenExclamationMarks", Q::default_, true, byCopy<typography::delBetweenExclamationMarks>,
    typography::delBetweenExclamationMarks};
// This rule, delBeforePercent and delBeforeDot are three entries in a row in the default_ list.
// They can be switched separately, so none of them may count on another having been chosen.
constinit const TypographyRule TypographyRules::delBeforePunctuation{"common/space/delBeforePunctuation", Q::default_,
                                                                     true, byCopy<typography::delBeforePunctuation>,
                                                                     typography::delBeforePunctuation};
constinit const TypographyRule TypographyRules::delBeforePercent{"common/space/delBeforePercent", Q::default_, true,
                                                                 byCopy<typography::delBeforePercent>,
                                                                 typography::delBeforePercent};
constinit const TypographyRule TypographyRules::delBeforeDot{
    "common/space/delBeforeDot", Q::default_, true, byCopy<typography::delBeforeDot>, typography::delBeforeDot};
constinit const TypographyRule TypographyRules::bracket{"common/space/bracket", Q::default_, true,
                                                        byCopy<typography::bracket>, typography::bracket};
constinit const TypographyRule TypographyRules::beforeBracket{
    "common/space/beforeBracket", Q::default_, true, byCopy<typography::beforeBracket>, typography::beforeBracket};
constinit const TypographyRule TypographyRules::afterSemicolon{
    "common/space/afterSemicolon", Q::default_, true, byCopy<typography::afterSemicolon>, typography::afterSemicolon};
constinit const TypographyRule TypographyRules::afterExclamationMark{"common/space/afterExclamationMark", Q::default_,
                                                                     true, byCopy<typography::afterExclamationMark>,
                                                                     typography::afterExclamationMark};
constinit const TypographyRule TypographyRules::afterQuestionMark{"common/space/afterQuestionMark", Q::default_, true,
                                                                  byCopy<typography::afterQuestionMark>,
                                                                  typography::afterQuestionMark};
constinit const TypographyRule TypographyRules::afterComma{"common/space/afterComma", Q::default_, true,
                                                           byCopy<typography::afterComma>, typography::afterComma};
constinit const TypographyRule TypographyRules::afterColon{"common/space/afterColon", Q::default_, true,
                                                           byCopy<typography::afterColon>, typography::afterColon};
// The Russian and the English main dash rules share the queue and the last two parts of their
// names. Only the first part, ru or en-US, separates them, so a lookup for dash/main alone finds
// neither.
constinit const TypographyRule TypographyRules::ruDashMain{"ru/dash/main", Q::default_, true,
                                                           byCopy<typography::ruDashMain>, typography::ruDashMain};
constinit const TypographyRule TypographyRules::enDashMain{"en-US/dash/main", Q::default_, true,
                                                           byCopy<typography::enDashMain>, typography::enDashMain};
constinit const TypographyRule TypographyRules::ruDashYears{"ru/dash/years", Q::default_, true,
                                                            byCopy<typography::ruDashYears>, typography::ruDashYears};
// There is also a ru/date/weekday, kept in ruDateWeekday. The group in the middle of the name is
// what tells the two apart, so it must be written out in a lookup.
constinit const TypographyRule TypographyRules::ruDashWeekday{
    "ru/dash/weekday", Q::default_, true, byCopy<typography::ruDashWeekday>, typography::ruDashWeekday};
constinit const TypographyRule TypographyRules::ruDashKakto{"ru/dash/kakto", Q::default_, true,
                                                            byCopy<typography::ruDashKakto>, typography::ruDashKakto};
constinit const TypographyRule TypographyRules::ruDashTo{"ru/dash/to", Q::default_, true, byCopy<typography::ruDashTo>,
                                                         typography::ruDashTo};
constinit const TypographyRule TypographyRules::ruDashTime{"ru/dash/time", Q::default_, true,
                                                           byCopy<typography::ruDashTime>, typography::ruDashTime};
constinit const TypographyRule TypographyRules::ruDashTaki{"ru/dash/taki", Q::default_, true,
                                                           byCopy<typography::ruDashTaki>, typography::ruDashTaki};
constinit const TypographyRule TypographyRules::ruDashSurname{
    "ru/dash/surname", Q::default_, true, byCopy<typography::ruDashSurname>, typography::ruDashSurname};
constinit const TypographyRule TypographyRules::ruDashMonth{"ru/dash/month", Q::default_, true,
                                                            byCopy<typography::ruDashMonth>, typography::ruDashMonth};
constinit const TypographyRule TypographyRules::ruDashKoe{"ru/dash/koe", Q::default_, true,
                                                          byCopy<typography::ruDashKoe>, typography::ruDashKoe};
constinit const TypographyRule TypographyRules::ruDashKa{"ru/dash/ka", Q::default_, true, byCopy<typography::ruDashKa>,
                                                         typography::ruDashKa};
constinit const TypographyRule TypographyRules::ruDashIzza{"ru/dash/izza", Q::default_, true,
                                                           byCopy<typography::ruDashIzza>, typography::ruDashIzza};
constinit const TypographyRule TypographyRules::ruDashIzpod{"ru/dash/izpod", Q::default_, true,
                                                            byCopy<typography::ruDashIzpod>, typography::ruDashIzpod};
constinit const TypographyRule TypographyRules::ruDashDirectSpeech{
    "ru/dash/directSpeech", Q::default_, true, byCopy<typography::ruDashDirectSpeech>, typography::ruDashDirectSpeech};
constinit const TypographyRule TypographyRules::ruDashDecade{
    "ru/dash/decade", Q::default_, true, byCopy<typography::ruDashDecade>, typography::ruDashDecade};
// The only one of the nineteen dash rules that is off by default. Setting the flag to true would
// put it to work for callers that go by the defaults, between ruDashDecade and ruDashDaysMonth if
// they keep the table order.
constinit const TypographyRule TypographyRules::ruDashDe{"ru/dash/de", Q::default_, false, byCopy<typography::ruDashDe>,
                                                         typography::ruDashDe};
constinit const TypographyRule TypographyRules::ruDashDaysMonth{
    "ru/dash/daysMonth", Q::default_, true, byCopy<typography::ruDashDaysMonth>, typography::ruDashDaysMonth};
constinit const TypographyRule TypographyRules::ruDashCenturies{
    "ru/dash/centuries", Q::default_, true, byCopy<typography::ruDashCenturies>, typography::ruDashCenturies};
constinit const TypographyRule TypographyRules::ruHellipQuestion{"ru/punctuation/hellipQuestion", Q::default_, true,
                                                                 byCopy<typography::ruHellipQuestion>,
                                                                 typography::ruHellipQuestion};
constinit const TypographyRule TypographyRules::ruExclamation{
    "ru/punctuation/exclamation", Q::default_, true, byCopy<typography::ruExclamation>, typography::ruExclamation};
constinit const TypographyRule TypographyRules::ruAno{"ru/punctuation/ano", Q::default_, true,
                                                      byCopy<typography::ruAno>, typography::ruAno};
constinit const TypographyRule TypographyRules::quote{"common/punctuation/quote", Q::default_, true,
                                                      byCopy<typography::quote>, typography::quote};
// In the default_ list this stands after ruAfterHellip and ruHellipQuestion, so a walk in table
// order reaches those two first. Moving the entry in all() would reverse that, while moving this
// definition would change nothing.
constinit const TypographyRule TypographyRules::hellip{"common/punctuation/hellip", Q::default_, true,
                                                       byCopy<typography::hellip>, typography::hellip};
constinit const TypographyRule TypographyRules::delDoublePunctuation{
    "common/punctuation/delDoublePunctuation", Q::default_, true, byCopy<typography::delDoublePunctuation>,
    typography::delDoublePunctuation};
constinit const TypographyRule TypographyRules::apostrophe{"common/punctuation/apostrophe", Q::default_, true,
                                                           byCopy<typography::apostrophe>, typography::apostrophe};
// A ru rule that follows the common punctuation rules instead of standing with ruExclamation. The
// table is not sorted by locale or by name, so sorting it would change the order inside the
// queues.
constinit const TypographyRule TypographyRules::ruExclamationQuestion{"ru/punctuation/exclamationQuestion", Q::default_,
                                                                      true, byCopy<typography::ruExclamationQuestion>,
                                                                      typography::ruExclamationQuestion};
// The one rule in the showSafeTagsHTML queue, while quote is in default_. Which of the two comes
// first is therefore decided by the order in which the queues are handled, not by their places in
// the table.
constinit const TypographyRule TypographyRules::quoteLink{"common/punctuation/quoteLink", Q::showSafeTagsHTML, true,
                                                          byCopy<typography::quoteLink>, typography::quoteLink};
// Off by default, unlike the other five rules of the number group. It also stands apart from them,
// after the punctuation rules, so in the default_ list it comes later than fraction, times and the
// rest of its group.
constinit const TypographyRule TypographyRules::digitGrouping{
    "common/number/digitGrouping", Q::default_, false, byCopy<typography::digitGrouping>, typography::digitGrouping};
constinit const TypographyRule TypographyRules::ruNbspYear{"ru/nbsp/year", Q::default_, true,
                                                           byCopy<typography::ruNbspYear>, typography::ruNbspYear};
constinit const TypographyRule TypographyRules::ruNbspSee{"ru/nbsp/see", Q::default_, true,
                                                          byCopy<typography::ruNbspSee>, typography::ruNbspSee};
constinit const TypographyRule TypographyRules::ruNbspRubleKopek{
    "ru/nbsp/rubleKopek", Q::default_, true, byCopy<typography::ruNbspRubleKopek>, typography::ruNbspRubleKopek};
constinit const TypographyRule TypographyRules::ruNbspPS{"ru/nbsp/ps", Q::default_, true, byCopy<typography::ruNbspPS>,
                                                         typography::ruNbspPS};
constinit const TypographyRule TypographyRules::ruNbspPage{"ru/nbsp/page", Q::default_, true,
                                                           byCopy<typography::ruNbspPage>, typography::ruNbspPage};
constinit const TypographyRule TypographyRules::ruNbspOOO{"ru/nbsp/ooo", Q::default_, true,
                                                          byCopy<typography::ruNbspOOO>, typography::ruNbspOOO};
constinit const TypographyRule TypographyRules::ruNbspMln{"ru/nbsp/mln", Q::default_, true,
                                                          byCopy<typography::ruNbspMln>, typography::ruNbspMln};
constinit const TypographyRule TypographyRules::ruNbspInitials{
    "ru/nbsp/initials", Q::default_, true, byCopy<typography::ruNbspInitials>, typography::ruNbspInitials};
constinit const TypographyRule TypographyRules::ruNbspDayMonth{
    "ru/nbsp/dayMonth", Q::default_, true, byCopy<typography::ruNbspDayMonth>, typography::ruNbspDayMonth};
constinit const TypographyRule TypographyRules::ruNbspCenturies{
    "ru/nbsp/centuries", Q::default_, true, byCopy<typography::ruNbspCenturies>, typography::ruNbspCenturies};
constinit const TypographyRule TypographyRules::ruNbspAfterNumberSign{"ru/nbsp/afterNumberSign", Q::default_, true,
                                                                      byCopy<typography::ruNbspAfterNumberSign>,
                                                                      typography::ruNbspAfterNumberSign};
constinit const TypographyRule TypographyRules::ruNbspAddr{"ru/nbsp/addr", Q::default_, true,
                                                           byCopy<typography::ruNbspAddr>, typography::ruNbspAddr};
constinit const TypographyRule TypographyRules::ruNbspAbbr{"ru/nbsp/abbr", Q::default_, true,
                                                           byCopy<typography::ruNbspAbbr>, typography::ruNbspAbbr};
// The one rule in the utf queue, and off by default. Grouping only the rules that are on would
// therefore give no utf entry, so code that reads a grouping has to cope with a queue that is
// absent.
constinit const TypographyRule TypographyRules::replaceNbsp{"common/nbsp/replaceNbsp", Q::utf, false,
                                                            byCopy<typography::replaceNbsp>, typography::replaceNbsp};
// Placed in the end queue, unlike the other nbsp rules, which are in default_ except for
// replaceNbsp in utf. Moving it to default_ would put it ahead of dpi and of the other default_
// rules listed below it, instead of in a list of its own.
constinit const TypographyRule TypographyRules::nowrap{"common/nbsp/nowrap", Q::end, true, byCopy<typography::nowrap>,
                                                       typography::nowrap};
constinit const TypographyRule TypographyRules::dpi{"common/nbsp/dpi", Q::default_, true, byCopy<typography::dpi>,
                                                    typography::dpi};
constinit const TypographyRule TypographyRules::beforeShortLastWord{"common/nbsp/beforeShortLastWord", Q::default_,
                                                                    true, byCopy<typography::beforeShortLastWord>,
                                                                    typography::beforeShortLastWord};
constinit const TypographyRule TypographyRules::beforeShortLastNumber{"common/nbsp/beforeShortLastNumber", Q::default_,
                                                                      true, byCopy<typography::beforeShortLastNumber>,
                                                                      typography::beforeShortLastNumber};
// The variant by list stands directly before afterShortWord in the same queue, so a walk in table
// order hands the text to this handler first and its result to the general one.
constinit const TypographyRule TypographyRules::afterShortWordByList{"common/nbsp/afterShortWordByList", Q::default_,
                                                                     true, byCopy<typography::afterShortWordByList>,
                                                                     typography::afterShortWordByList};
constinit const TypographyRule TypographyRules::afterShortWord{
    "common/nbsp/afterShortWord", Q::default_, true, byCopy<typography::afterShortWord>, typography::afterShortWord};
constinit const TypographyRule TypographyRules::afterSectionMark{"common/nbsp/afterSectionMark", Q::default_, true,
                                                                 byCopy<typography::afterSectionMark>,
                                                                 typography::afterSectionMark};
constinit const TypographyRule TypographyRules::afterParagraphMark{"common/nbsp/afterParagraphMark", Q::default_, true,
                                                                   byCopy<typography::afterParagraphMark>,
                                                                   typography::afterParagraphMark};
// The only default_ rule of the nbsp group that is off. replaceNbsp is off too, but it belongs to
// the utf queue.
constinit const TypographyRule TypographyRules::afterNumber{"common/nbsp/afterNumber", Q::default_, false,
                                                            byCopy<typography::afterNumber>, typography::afterNumber};
// The ru nbsp rules come in two runs, ruNbspYear to ruNbspAbbr and ruNbspYears to
// ruNbspBeforeParticle, with common nbsp rules between them. Joining the runs would move rules
// past each other in the default_ list.
constinit const TypographyRule TypographyRules::ruNbspYears{"ru/nbsp/years", Q::default_, true,
                                                            byCopy<typography::ruNbspYears>, typography::ruNbspYears};
constinit const TypographyRule TypographyRules::ruNbspM{"ru/nbsp/m", Q::default_, true, byCopy<typography::ruNbspM>,
                                                        typography::ruNbspM};
constinit const TypographyRule TypographyRules::ruNbspBeforeParticle{"ru/nbsp/beforeParticle", Q::default_, true,
                                                                     byCopy<typography::ruNbspBeforeParticle>,
                                                                     typography::ruNbspBeforeParticle};
// Both money rules are off by default, and the group has no others, so the defaults leave the
// money group without a single active rule.
constinit const TypographyRule TypographyRules::ruMoneyRuble{
    "ru/money/ruble", Q::default_, false, byCopy<typography::ruMoneyRuble>, typography::ruMoneyRuble};
constinit const TypographyRule TypographyRules::ruMoneyCurrency{
    "ru/money/currency", Q::default_, false, byCopy<typography::ruMoneyCurrency>, typography::ruMoneyCurrency};
constinit const TypographyRule TypographyRules::ruDateWeekday{
    "ru/date/weekday", Q::default_, true, byCopy<typography::ruDateWeekday>, typography::ruDateWeekday};
constinit const TypographyRule TypographyRules::ruDateFromISO{
    "ru/date/fromISO", Q::default_, true, byCopy<typography::ruDateFromISO>, typography::ruDateFromISO};
// The only name with a hyphen in its last part. A lookup for ru/other/phoneNumber, spelled the way
// the other names are, finds nothing.
constinit const TypographyRule TypographyRules::ruPhoneNumber{
    "ru/other/phone-number", Q::default_, true, byCopy<typography::ruPhoneNumber>, typography::ruPhoneNumber};
// This rule and repeatWord are off by default, while delBOM and ruPhoneNumber, the remaining rules
// of the other group, are on. The switch belongs to a rule and cannot be read off its group.
constinit const TypographyRule TypographyRules::ruAccent{"ru/other/accent", Q::default_, false,
                                                         byCopy<typography::ruAccent>, typography::ruAccent};
constinit const TypographyRule TypographyRules::repeatWord{"common/other/repeatWord", Q::default_, false,
                                                           byCopy<typography::repeatWord>, typography::repeatWord};
// The last entry of the table and so also the last of the default_ list. A default_ rule added
// after it in all() would take over that place.
constinit const TypographyRule TypographyRules::ruSwitchingKeyboardLayout{
    "ru/typo/switchingKeyboardLayout", Q::default_, true, byCopy<typography::ruSwitchingKeyboardLayout>,
    typography::ruSwitchingKeyboardLayout};

// The list holds copies of the constants, so an element's address differs from that of the member
// it came from. Compare rules by name, not by pointer.
const std::vector<TypographyRule>& TypographyRules::all() {
    // This order is the one that counts: groupByQueue keeps it inside each queue, whereas the
    // order of the definitions above has no effect. The constants are usable by the time the list
    // is built, whoever calls first, because they need no run-time initialization. The language
    // makes the building of a local static happen once even when several threads arrive together.
    static const std::vector<TypographyRule> rules{
        delBOM,
        ruNN,
        copy,
        cf,
        arrow,
        ruOrdinals,
        ruNumberComma,
        times,
        mathSigns,
        fraction,
        replaceTab,
        trimLeft,
        trimRight,
        delTrailingBlanks,
        delRepeatSpace,
        delRepeatN,
        ruSpaceYear,
        ruAfterHellip,
        squareBracket,
        insertFinalNewline,
        delLeadingBlanks,
        delBetweenExclamationMarks,
        delBeforePunctuation,
        delBeforePercent,
        delBeforeDot,
        bracket,
        beforeBracket,
        afterSemicolon,
        afterExclamationMark,
        afterQuestionMark,
        afterComma,
        afterColon,
        ruDashMain,
        enDashMain,
        ruDashYears,
        ruDashWeekday,
        ruDashKakto,
        ruDashTo,
        ruDashTime,
        ruDashTaki,
        ruDashSurname,
        ruDashMonth,
        ruDashKoe,
        ruDashKa,
        ruDashIzza,
        ruDashIzpod,
        ruDashDirectSpeech,
        ruDashDecade,
        ruDashDe,
        ruDashDaysMonth,
        ruDashCenturies,
        ruHellipQuestion,
        ruExclamation,
        ruAno,
        quote,
        hellip,
        delDoublePunctuation,
        apostrophe,
        ruExclamationQuestion,
        quoteLink,
        digitGrouping,
        ruNbspYear,
        ruNbspSee,
        ruNbspRubleKopek,
        ruNbspPS,
        ruNbspPage,
        ruNbspOOO,
        ruNbspMln,
        ruNbspInitials,
        ruNbspDayMonth,
        ruNbspCenturies,
        ruNbspAfterNumberSign,
        ruNbspAddr,
        ruNbspAbbr,
        replaceNbsp,
        nowrap,
        dpi,
        beforeShortLastWord,
        beforeShortLastNumber,
        afterShortWordByList,
        afterShortWord,
        afterSectionMark,
        afterParagraphMark,
        afterNumber,
        ruNbspYears,
        ruNbspM,
        ruNbspBeforeParticle,
        ruMoneyRuble,
        ruMoneyCurrency,
        ruDateWeekday,
        ruDateFromISO,
        ruPhoneNumber,
        ruAccent,
        repeatWord,
        ruSwitchingKeyboardLayout,
    };
    // The caller gets a reference to the shared list, not a list of its own. To choose or change
    // rules it must copy them out, as the list is const.
    return rules;
}

// Takes its rules as a parameter, so it serves a chosen subset as well as the whole table. It
// looks at the queue alone and ignores the default switch.
TypographyRulesByQueue TypographyRules::groupByQueue(const std::vector<TypographyRule>& rules) {
    TypographyRulesByQueue byQueue;
    // Indexing by the queue and appending keeps the input order within each queue. For the whole
    // table, delBOM lands in start, quoteLink in showSafeTagsHTML, replaceNbsp in utf,
    // insertFinalNewline and then nowrap in end, and the other ninety in default_. A rule given
    // twice is stored twice, and an empty input adds nothing.
    for (const TypographyRule& rule : rules) byQueue[rule.queue].push_back(rule);
    return byQueue;
}

const TypographyRulesByQueue& TypographyRules::byQueue() {
    // Calling all() here builds the flat list first if nobody has asked for it yet, so the two
    // statics cannot be set up in the wrong order. The grouping covers rules that are off by
    // default as well, so a caller that wants only the active ones must filter first and call
    // groupByQueue itself.
    static const TypographyRulesByQueue rules = groupByQueue(all());
    return rules;
}

// Goes through the list from the front and compares whole names, case included: ru/nbsp/ooo is
// found, ru/nbsp/OOO is not. The names in the table differ from one another, so the first match is
// the only one. A miss costs ninety-five comparisons, which matters only if it is called in a
// tight loop.
const TypographyRule* TypographyRules::named(std::string_view name) {
    for (const TypographyRule& rule : all())
        if (rule.name == name) return &rule;
    // An unknown name is an ordinary result and not an error, so the caller has to test the
    // pointer before using it.
    return nullptr;
}

}  // namespace tekstush
