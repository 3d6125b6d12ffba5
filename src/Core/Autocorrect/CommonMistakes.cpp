/*
 * Two independent checks on typed words that need no language model. CommonMistakes looks up a
 * single word in a fixed table for its language, after folding it to lower case and ё to е, and
 * hands the correction found to WordCorrector to carry over the typed capitals. CommaInsertion
 * looks at two neighbouring words and tells whether a Russian comma goes between them; it only
 * answers and inserts nothing. Neither keeps any state besides word lists that are built once.
 */
#include "Core/Autocorrect/CommonMistakes.h"

#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"
#include "Core/Keyboard/WordFunctions.h"

#include <algorithm>
#include <unordered_set>

namespace tekstush {

namespace CommonMistakes {

// Keys have to be in lower case and written with е, because fix folds the typed word that way
// before the lookup; a key with a capital or ё would never be found. There is no stemming, so each
// inflected form needs its own entry, as прецендент and прецендента show. A value may hold a space
// or a hyphen, so one typed word can become two.
const Table& russian() {
    // Built on the first call, which C++ makes safe across threads, and kept until the program
    // ends, so references to it stay valid.
    static const Table table{
        // Phrases typed without their space.
        {u"вообщем", u"в общем"},
        {u"вобщем", u"в общем"},
        {u"вопщем", u"в общем"},
        {u"вцелом", u"в целом"},
        {u"впринципе", u"в принципе"},
        {u"всмысле", u"в смысле"},
        {u"вкурсе", u"в курсе"},
        {u"вслучае", u"в случае"},
        {u"всвязи", u"в связи"},
        {u"впроцессе", u"в процессе"},
        {u"вконце", u"в конце"},
        {u"вдальнейшем", u"в дальнейшем"},
        {u"впервую", u"в первую"},
        {u"вотличие", u"в отличие"},
        {u"взависимости", u"в зависимости"},
        {u"вкачестве", u"в качестве"},
        {u"врезультате", u"в результате"},
        {u"ввиде", u"в виде"},
        {u"втечении", u"в течение"},
        {u"втечение", u"в течение"},
        {u"вовсяком", u"во всяком"},
        {u"навсякий", u"на всякий"},
        {u"насамом", u"на самом"},
        {u"покрайней", u"по крайней"},
        {u"посути", u"по сути"},
        {u"поделу", u"по делу"},
        {u"поправде", u"по правде"},
        {u"повозможности", u"по возможности"},
        {u"поидее", u"по идее"},
        {u"покачто", u"пока что"},
        {u"такчто", u"так что"},
        {u"какбудто", u"как будто"},
        {u"будтобы", u"будто бы"},
        {u"какбы", u"как бы"},
        {u"какраз", u"как раз"},
        {u"чтоли", u"что ли"},
        {u"чутьли", u"чуть ли"},
        {u"врядли", u"вряд ли"},
        {u"врятли", u"вряд ли"},
        {u"еслибы", u"если бы"},
        {u"хотябы", u"хотя бы"},
        {u"всеравно", u"всё равно"},
        {u"тоесть", u"то есть"},
        {u"потомучто", u"потому что"},
        {u"всетаки", u"всё-таки"},
        {u"досвидания", u"до свидания"},
        {u"досвидание", u"до свидания"},
        {u"досвиданья", u"до свидания"},
        {u"деньрождения", u"день рождения"},
        {u"деньрожденья", u"день рождения"},
        {u"неочень", u"не очень"},
        {u"ненадо", u"не надо"},
        {u"небыл", u"не был"},
        {u"немог", u"не мог"},
        {u"незачто", u"не за что"},
        {u"нехватает", u"не хватает"},
        // Phrases typed with a wrong hyphen.
        {u"как-будто", u"как будто"},
        {u"что-ли", u"что ли"},
        {u"вряд-ли", u"вряд ли"},
        {u"то-есть", u"то есть"},
        {u"в-общем", u"в общем"},
        {u"все-равно", u"всё равно"},
        {u"по-этому", u"поэтому"},
        {u"что-бы", u"чтобы"},
        {u"как-бы", u"как бы"},
        // Misspelt words; the ё stage that follows adds a missing ё.
        {u"воообще", u"вообще"},
        {u"придти", u"прийти"},
        {u"прийдет", u"придет"},
        {u"прийду", u"приду"},
        {u"прийдешь", u"придешь"},
        {u"прийдем", u"придем"},
        {u"прийдете", u"придете"},
        {u"прийдут", u"придут"},
        {u"учавствовать", u"участвовать"},
        {u"рассчет", u"расчет"},
        {u"расчитывать", u"рассчитывать"},
        {u"расчитываю", u"рассчитываю"},
        {u"расчитывает", u"рассчитывает"},
        {u"вкрации", u"вкратце"},
        {u"посколько", u"поскольку"},
        {u"координально", u"кардинально"},
        {u"кароче", u"короче"},
        {u"мороженное", u"мороженое"},
        {u"дермантин", u"дерматин"},
        {u"компроментировать", u"компрометировать"},
        {u"компроментирующий", u"компрометирующий"},
        {u"прецендент", u"прецедент"},
        {u"прецендента", u"прецедента"},
        {u"экспрессо", u"эспрессо"},
        {u"генеальный", u"гениальный"},
        {u"обсалютно", u"абсолютно"},
        {u"будте", u"будьте"},
        {u"получаеться", u"получается"},
        {u"течит", u"течет"},
        {u"пришол", u"пришел"},
        {u"ушол", u"ушел"},
        {u"ещо", u"еще"},
        {u"ухожер", u"ухажер"},
        {u"лесница", u"лестница"},
        {u"приемущество", u"преимущество"},
        {u"приемущества", u"преимущества"},
        {u"коментарий", u"комментарий"},
        {u"коментарии", u"комментарии"},
        {u"безопастность", u"безопасность"},
        {u"безопастности", u"безопасности"},
        {u"впоследствие", u"впоследствии"},
        {u"предидущий", u"предыдущий"},
        {u"предидущая", u"предыдущая"},
        {u"предидущее", u"предыдущее"},
        {u"предидущие", u"предыдущие"},
        {u"предидущего", u"предыдущего"},
        {u"предидущей", u"предыдущей"},
        {u"предидущем", u"предыдущем"},
        {u"предидущих", u"предыдущих"},
        {u"предидущую", u"предыдущую"},
        {u"предистория", u"предыстория"},
        {u"предистории", u"предыстории"},
        {u"привелегия", u"привилегия"},
        {u"привелегии", u"привилегии"},
        {u"привелегий", u"привилегий"},
        {u"распознование", u"распознавание"},
        {u"распознования", u"распознавания"},
        {u"сделаный", u"сделанный"},
        {u"сделаная", u"сделанная"},
        {u"сделаное", u"сделанное"},
        {u"сделаные", u"сделанные"},
        {u"третего", u"третьего"},
        {u"третих", u"третьих"},
        {u"третим", u"третьим"},
        {u"прийдя", u"придя"},
        {u"взымать", u"взимать"},
        {u"взымается", u"взимается"},
        {u"галлерея", u"галерея"},
        {u"галлереи", u"галереи"},
        {u"галлерею", u"галерею"},
        {u"аллюминиевый", u"алюминиевый"},
        {u"мульфильм", u"мультфильм"},
        {u"психиатор", u"психиатр"},
        {u"слэнг", u"сленг"},
        {u"рэппер", u"рэпер"},
        {u"месяцом", u"месяцем"},
        {u"диллер", u"дилер"},
        {u"стриммер", u"стример"},
        {u"стриммеры", u"стримеры"},
        {u"тайланд", u"таиланд"},
        {u"подьем", u"подъем"},
        {u"прецидент", u"прецедент"},
        {u"прецидента", u"прецедента"},
        {u"преемущество", u"преимущество"},
        {u"приимущество", u"преимущество"},
        {u"черезвычайный", u"чрезвычайный"},
        {u"черезвычайно", u"чрезвычайно"},
        {u"тчательно", u"тщательно"},
        {u"терракт", u"теракт"},
        {u"терракта", u"теракта"},
        {u"ключем", u"ключом"},
        {u"подданый", u"подданный"},
        {u"параноя", u"паранойя"},
        {u"переодический", u"периодический"},
        {u"переодически", u"периодически"},
        {u"рассовый", u"расовый"},
    };
    return table;
}

const Table& english() {
    static const Table table{
        {u"im", u"I'm"},         {u"cant", u"can't"},           {u"wont", u"won't"},       {u"thats", u"that's"},
        {u"whats", u"what's"},   {u"wheres", u"where's"},       {u"heres", u"here's"},     {u"theres", u"there's"},
        {u"carreer", u"career"}, {u"definatly", u"definitely"}, {u"neice", u"niece"},      {u"wich", u"which"},
        {u"writen", u"written"}, {u"happend", u"happened"},     {u"fourty", u"forty"},     {u"humerous", u"humorous"},
        {u"tyrany", u"tyranny"}, {u"visable", u"visible"},      {u"potatos", u"potatoes"}, {u"tomatos", u"tomatoes"},
        {u"aswell", u"as well"}, {u"alittle", u"a little"},     {u"noone", u"no one"},     {u"incase", u"in case"},
    };
    return table;
}

// Anything but Russian gets the English table, so a further language would need its own branch
// here.
const Table& table(LayoutLanguage language) {
    return language == LayoutLanguage::russian ? russian() : english();
}

// Returns none when the word is to stay as it is. The lookup takes the whole word, so it has to
// come without surrounding punctuation: вобщем is found, while the same word with a comma attached
// is not. Nothing around the word is considered, so a key is replaced wherever it occurs.
std::optional<std::u16string> fix(std::u16string_view word, LayoutLanguage language) {
    const auto chars = characters(word);
    // Words of up to three characters in capitals alone are left as typed: IM stays, while Im and
    // WICH are looked up. An empty word ends here too, since all_of holds for an empty range.
    if (chars.size() <= 3 && std::ranges::all_of(chars, isUppercaseCharacter)) return std::nullopt;
    std::u16string key = lowercased(word);
    // Comes after the lower-casing, so that a capital Ё has already become ё and is folded too.
    // Typed всё-равно becomes все-равно this way and finds its entry.
    std::ranges::replace(key, u'ё', u'е');
    const Table& mistakes = table(language);
    const auto found = mistakes.find(key);
    if (found == mistakes.end()) return std::nullopt;
    // The value is in its own case, so the word as typed, not the folded key, has to be passed
    // along as the model.
    return WordCorrector::applyingCase(word, found->second);
}

}  // namespace CommonMistakes

namespace CommaInsertion {

// True when a comma belongs between the two words. For знаю and что it is: что is a listed
// conjunction, and знаю is Russian, ends in a letter and is not a blocker. For не and что it is
// not, because не is a blocker.
bool applies(std::u16string_view previous, std::u16string_view word) {
    // Compared with lower-cased words, so new entries have to be in lower case, and every
    // inflected form is listed. The views point into string literals, which live as long as the
    // program.
    static const std::unordered_set<std::u16string_view> conjunctions{
        u"что",     u"чтобы",   u"который", u"которая",  u"которое", u"которые", u"которого", u"которой", u"которому",
        u"которым", u"котором", u"которых", u"которыми", u"которую", u"но",      u"а",        u"если",    u"хотя",
        u"потому",  u"поэтому", u"где",     u"когда",    u"куда",    u"откуда",  u"почему",   u"зачем",   u"пока",
        u"чем",     u"как",     u"будто",   u"словно",   u"однако",  u"зато"};
    // Words after which no comma is put, as in так как or и когда. The words а, но, что, чем and
    // как are in both sets: as the second word they can call for a comma, as the first they rule
    // it out.
    static const std::unordered_set<std::u16string_view> blockers{u"и",   u"или", u"либо", u"да",  u"ни",  u"не", u"то",
                                                                  u"так", u"а",   u"но",   u"что", u"чем", u"как"};
    const auto token = WordCorrector::split(word);
    // Something before the core, such as an opening quote, refuses the comma. Only the core is
    // compared, so punctuation split off after the conjunction does not matter.
    if (!token.prefix.empty() || !conjunctions.contains(lowercased(token.core))) return false;
    const auto chars = characters(previous);
    // The previous word is tested with its punctuation still on: one that ends in a comma or a
    // full stop fails, so no second mark is added. The test for empty has to come first, as back
    // needs an element.
    if (chars.empty() || !isLetterCharacter(chars.back())) return false;
    // The conjunction is Russian by being in the list, but the word before it may not be; after a
    // Latin word no comma is put.
    if (WordCorrector::language(WordCorrector::split(previous).core) != LayoutLanguage::russian) return false;
    return !blockers.contains(lowercased(previous));
}

}  // namespace CommaInsertion

}  // namespace tekstush
