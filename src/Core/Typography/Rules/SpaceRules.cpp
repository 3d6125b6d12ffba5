#include "Core/Typography/Rules/RuleHandlers.h"

#include "Core/Foundation/Text.h"
#include "Core/Typography/Rules/RulePieces.h"

// Typography rules: spaces and no-break spaces.

namespace tekstush::typography {

namespace {

std::u16string_view shortWords(const TypographyContext& context) {
    return isRussianPrimary(context)
               ? u"а|без|в|во|если|да|до|для|за|и|или|из|к|ко|как|ли|на|но|не|ни|о|об|обо|от|по|про|при|под|с|со|то|у"
               : u"a|an|and|as|at|bar|but|by|for|if|in|nor|not|of|off|on|or|out|per|pro|so|the|to|up|via|yet";
}

// The characters that may stand before a short word.
std::u16string opening() {
    return std::u16string(u" \u00A0(\uF000") + std::u16string(quoteCharacters);
}

// Characters after ; ! ? that need no space: closing marks, more punctuation, white space, labels and quotes.
std::u16string afterMarkPattern(std::u16string_view mark) {
    return std::u16string(mark) + u"([^).…!;?\\s[\\])\uF000" + std::u16string(quoteCharacters) + u"])";
}

}  // namespace

std::u16string replaceTab(const std::u16string& text, TypographyContext&) {
    static const JSRegex regex(u"\\t", "g");
    return regex.replace(text, u"    ");
}

// Every white-space character of the set lies in the basic plane, so code units can be tested one by one.
std::u16string trimLeft(const std::u16string& text, TypographyContext&) {
    std::size_t start = 0;
    while (start < text.size() && isWhitespace(text[start], WhitespaceSet::javaScript)) ++start;
    return text.substr(start);
}

std::u16string trimRight(const std::u16string& text, TypographyContext&) {
    std::size_t end = text.size();
    while (end > 0 && isWhitespace(text[end - 1], WhitespaceSet::javaScript)) --end;
    return text.substr(0, end);
}

std::u16string delTrailingBlanks(const std::u16string& text, TypographyContext&) {
    static const JSRegex regex(u"[ \\t]+\\n", "g");
    return regex.replace(text, u"\n");
}

std::u16string delRepeatSpace(const std::u16string& text, TypographyContext&) {
    static const JSRegex regex(u"([^\\n \\t])[ \\t]{2,}(?![\\n \\t])", "g");
    return regex.replace(text, u"$1 ");
}

std::u16string delRepeatN(const std::u16string& text, TypographyContext&) {
    static const JSRegex regex(u"\\n{3,}", "g");
    return regex.replace(text, u"\n\n");
}

std::u16string squareBracket(const std::u16string& text, TypographyContext&) {
    static const JSRegex opening(u"(\\[) +", "g");
    static const JSRegex closing(u" +\\]", "g");
    return closing.replace(opening.replace(text, u"["), u"]");
}

std::u16string insertFinalNewline(const std::u16string& text, TypographyContext&) {
    return text.ends_with(u'\n') ? text : text + u'\n';
}

std::u16string delLeadingBlanks(const std::u16string& text, TypographyContext&) {
    static const JSRegex regex(u"^[ \\t]+", "mg");
    return regex.replace(text, u"");
}

std::u16string delBetweenExclamationMarks(const std::u16string& text, TypographyContext&) {
    static const JSRegex regex(u"([!?]) (?=[!?])", "g");
    return regex.replace(text, u"$1");
}

std::u16string delBeforePunctuation(const std::u16string& text, TypographyContext&) {
    static const JSRegex regex(u"(^|[^!?:;,.…]) ([!?:;,])(?!\\))", "g");
    return regex.replace(text, u"$1$2");
}

std::u16string delBeforePercent(const std::u16string& text, TypographyContext&) {
    static const JSRegex regex(u"(\\d)( |\u00A0)(%|‰|‱)", "g");
    return regex.replace(text, u"$1$3");
}

std::u16string delBeforeDot(const std::u16string& text, TypographyContext&) {
    static const JSRegex regex(u"(^|[^!?:;,.…]) (\\.|\\.\\.\\.)(\\s|$)", "g");
    return regex.replace(text, u"$1$2$3");
}

std::u16string bracket(const std::u16string& text, TypographyContext&) {
    static const JSRegex opening(u"(\\() +", "g");
    static const JSRegex closing(u" +\\)", "g");
    return closing.replace(opening.replace(text, u"("), u")");
}

std::u16string beforeBracket(const std::u16string& text, TypographyContext& context) {
    return JSRegex(u"([" + context.chars() + u".!?,;…)])\\(", "gi").replace(text, u"$1 (");
}

std::u16string afterSemicolon(const std::u16string& text, TypographyContext&) {
    static const JSRegex regex(afterMarkPattern(u";"), "g");
    return regex.replace(text, u"; $1");
}

std::u16string afterExclamationMark(const std::u16string& text, TypographyContext&) {
    static const JSRegex regex(afterMarkPattern(u"!"), "g");
    return regex.replace(text, u"! $1");
}

std::u16string afterQuestionMark(const std::u16string& text, TypographyContext&) {
    static const JSRegex regex(afterMarkPattern(u"\\?"), "g");
    return regex.replace(text, u"? $1");
}

std::u16string afterComma(const std::u16string& text, TypographyContext& context) {
    const JSRegex regex(u"(.),([^)\",:.?\\s\\/\\\\\uF000" + std::u16string(rightQuotes(context)) + u"])", "g");
    return regex.replace(text, [](const JSRegex::Match& m) {
        // A decimal comma stays.
        if (isDigit(m.group(1)) && isDigit(m.group(2))) return std::u16string(m.text());
        return std::u16string(m.group(1)) + u", " + std::u16string(m.group(2));
    });
}

std::u16string afterColon(const std::u16string& text, TypographyContext&) {
    static const JSRegex regex(u"(\\D):([^)\",:.?\\s\\/\\\\\uF000])", "g");
    return regex.replace(text, u"$1: $2");
}

std::u16string replaceNbsp(const std::u16string& text, TypographyContext&) {
    static const JSRegex regex(u"\u00A0", "g");
    return regex.replace(text, u" ");
}

std::u16string nowrap(const std::u16string& text, TypographyContext&) {
    static const JSRegex nowrapElement(u"(<nowrap>)(.*?)(<\\/nowrap>)", "g");
    static const JSRegex nobrElement(u"(<nobr>)(.*?)(<\\/nobr>)", "g");
    static const JSRegex inner(u"([^\u00A0])\u00A0([^\u00A0])", "g");
    const auto unbind = [](const JSRegex::Match& m) {
        return std::u16string(m.group(1)) + inner.replace(m.group(2), u"$1 $2") + std::u16string(m.group(3));
    };
    return nobrElement.replace(nowrapElement.replace(text, unbind), unbind);
}

std::u16string dpi(const std::u16string& text, TypographyContext&) {
    static const JSRegex regex(u"(\\d) ?(lpi|dpi)(?!\\w)", "");
    return regex.replace(text, u"$1\u00A0$2");
}

std::u16string beforeShortLastWord(const std::u16string& text, TypographyContext& context) {
    const std::u16string letters = context.chars(), upper = capitals(context);
    const JSRegex regex(u"([" + letters + u"\\d]) ([" + letters + upper + u"]{1,3}[.!?…])( [" + upper + u"]|$)", "g");
    return regex.replace(text, u"$1\u00A0$2$3");
}

std::u16string beforeShortLastNumber(const std::u16string& text, TypographyContext& context) {
    const std::u16string upper = capitals(context);
    const JSRegex regex(u"([" + context.chars() + upper + u"]) (?=\\d{1,2}[-+−%'\"" +
                            std::u16string(rightQuotes(context)) + u")]?([.!?…]( [" + upper + u"]|$)|$))",
                        "gm");
    return regex.replace(text, u"$1\u00A0");
}

std::u16string afterShortWordByList(const std::u16string& text, TypographyContext& context) {
    const JSRegex regex(u"(^|[" + opening() + u"])(" + std::u16string(shortWords(context)) + u") ", "gim");
    // The second pass binds every other word of a run, whose left neighbour the first pass consumed.
    return regex.replace(regex.replace(text, u"$1$2\u00A0"), u"$1$2\u00A0");
}

std::u16string afterShortWord(const std::u16string& text, TypographyContext& context) {
    const JSRegex regex(u"(^|[" + opening() + u"])([" + context.chars() + u"]{1,2}) ", "gim");
    return regex.replace(regex.replace(text, u"$1$2\u00A0"), u"$1$2\u00A0");
}

std::u16string afterSectionMark(const std::u16string& text, TypographyContext& context) {
    static const JSRegex regex(u"§[ \u00A0\u2009]?(?=\\d|I|V|X)", "g");
    return regex.replace(text, isRussianPrimary(context) ? u"§\u202F" : u"§\u00A0");
}

std::u16string afterParagraphMark(const std::u16string& text, TypographyContext&) {
    static const JSRegex regex(u"¶ ?(?=\\d)", "g");
    return regex.replace(text, u"¶\u00A0");
}

std::u16string afterNumber(const std::u16string& text, TypographyContext& context) {
    return JSRegex(u"(^|\\s)(\\d{1,5}) ([" + context.chars() + u"]+)", "gi").replace(text, u"$1$2\u00A0$3");
}

}  // namespace tekstush::typography
