/*
 * Judges from the look of a text whether it is code or prose, and from an application's identifier
 * whether it is a coding tool. For code, the text is cut to a bounded head and split into lines;
 * each line is tested on its own, and the share of code lines, helped by indented ones, decides. A
 * line goes through character tests, then keyword sets, and the regular expressions come late
 * because they cost most. One PatternGate is shared by the lines of a text, so a pattern that
 * times out on one line switches patterns off for the rest. The prose test is separate and counts
 * tokens that look like words.
 */
#include "Core/Clipboard/CodeDetection.h"

#include "Core/Foundation/IcuRegex.h"
#include "Core/Foundation/Text.h"

#include <unicode/uchar.h>

#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace tekstush::CodeDetection {

namespace {

using WordSet = std::unordered_set<std::u16string_view>;

constexpr std::size_t maxScannedCharacters = 4000;
// Counts lines with at least one character; zero-length lines are dropped before they take a
// place.
constexpr std::size_t maxLines = 40;
// Tokens beyond this are still counted but no longer inspected, so the share of words is taken
// over the inspected ones.
constexpr std::size_t maxProseTokens = 300;

// Entries must be in lower case, because isCodeApp lowers the identifier before looking it up; an
// entry with a capital could not match.
const std::unordered_set<std::string_view>& codeAppBundleIDs() {
    static const std::unordered_set<std::string_view> ids{
        "com.apple.dt.xcode", "com.google.android.studio", "com.apple.scripteditor2", "com.microsoft.vscode",
        "com.microsoft.vscodeinsiders", "com.vscodium", "com.todesktop.230313mzl4w4u92", "com.exafunction.windsurf",
        "dev.zed.zed", "dev.zed.zed-preview", "com.panic.nova", "com.barebones.bbedit", "com.coteditor.coteditor",
        "com.macromates.textmate", "org.vim.macvim", "org.gnu.emacs", "com.tinyapp.tableplus", "com.apple.terminal",
        "com.googlecode.iterm2", "dev.warp.warp-stable", "com.mitchellh.ghostty", "com.github.wez.wezterm",
        "org.alacritty", "net.kovidgoyal.kitty", "co.zeit.hyper",
        // The same kinds of application under the desktop-file ids of a Linux session.
        "code", "code-insiders", "code-oss", "codium", "com.visualstudio.code", "com.vscodium.codium", "cursor",
        "windsurf", "zed", "dev.zed.zed-nightly", "sublime_text", "org.kde.kate", "org.kde.kwrite", "org.kde.kdevelop",
        "org.gnome.builder", "org.geany.geany", "geany", "org.qt-project.qtcreator", "emacs", "gvim", "vim", "nvim",
        "org.gnome.terminal", "org.gnome.console", "org.gnome.ptyxis", "org.kde.konsole", "konsole", "xterm", "uxterm",
        // Debian and Ubuntu name xterm's entries so.
        "debian-xterm", "debian-uxterm", "lxterm", "koi8rxterm", "rxvt", "urxvt", "rxvt-unicode", "st",
        "org.kde.yakuake", "yakuake", "terminology", "alacritty", "org.alacritty.alacritty", "kitty",
        "org.wezfurlong.wezterm", "com.gexperts.tilix", "xfce4-terminal", "org.xfce.terminal", "terminator",
        "lxterminal", "mate-terminal", "qterminal", "foot", "footclient", "io.elementary.terminal",
        "com.raggesilver.blackbox", "guake", "tilda", "ghostty", "dev.warp.warp", "hyper", "dbeaver",
        "io.dbeaver.dbeaverce"};
    return ids;
}

// Consulted by isStatement for a line that ends in a semicolon but has no other sign of code, such
// as "return value;".
const WordSet statementKeywords{u"return",  u"break",   u"continue", u"import", u"use",   u"using",  u"package",
                                u"include", u"require", u"throw",    u"yield",  u"await", u"delete", u"goto",
                                u"var",     u"let",     u"const",    u"int",    u"char",  u"void"};
// Gate for the declaration pattern. It has to hold each modifier and keyword that pattern can
// begin with: a word added to the pattern alone would not be tried at the start of a line.
const WordSet declarationKeywords{
    u"public",  u"private", u"internal",  u"fileprivate", u"open",     u"static",    u"final",     u"export",
    u"default", u"async",   u"override",  u"abstract",    u"pub",      u"protected", u"func",      u"fn",
    u"def",     u"class",   u"struct",    u"enum",        u"protocol", u"extension", u"interface", u"trait",
    u"impl",    u"type",    u"typealias", u"let",         u"var",      u"const",     u"val",       u"function"};
// Gate for pythonBlock, to be kept in step with the first words of that pattern.
const WordSet blockKeywords{u"for", u"while", u"elif", u"else", u"try", u"finally", u"except", u"with"};
// Commands that can also open an ordinary sentence, so isShellCommand asks for an argument that
// looks technical before it accepts them.
const WordSet ambiguousCommands{u"cat",  u"find", u"head",    u"tail", u"touch",  u"man",    u"which", u"kill", u"top",
                                u"sort", u"set",  u"open",    u"make", u"source", u"export", u"echo",  u"less", u"more",
                                u"say",  u"code", u"history", u"exit", u"diff",   u"patch",  u"env",   u"tee"};
// Kept in capitals: isSQL looks a word up as written first, then in upper case, and holds the two
// spellings to different evidence.
const WordSet sqlKeywords{u"SELECT", u"INSERT", u"UPDATE", u"DELETE", u"CREATE", u"ALTER", u"DROP", u"WITH"};
// One of these followed by a space is enough for isShellCommand; the arguments are not looked at.
const WordSet commands{
    u"git",     u"npm",        u"npx",     u"yarn",      u"pnpm",    u"bun",      u"brew",    u"pip",    u"pip3",
    u"python3", u"xcodebuild", u"xcrun",   u"xcodegen",  u"swift",   u"cargo",    u"rustup",  u"docker", u"kubectl",
    u"sudo",    u"curl",       u"wget",    u"ssh",       u"scp",     u"rsync",    u"chmod",   u"chown",  u"mkdir",
    u"rmdir",   u"gh",         u"jq",      u"launchctl", u"tccutil", u"codesign", u"killall", u"pkill",  u"defaults",
    u"plutil",  u"ditto",      u"hdiutil", u"diskutil",  u"pod",     u"deno",     u"uv",      u"poetry", u"gradle",
    u"mvn",     u"dotnet",     u"flutter", u"terraform", u"helm",    u"cd",       u"ls",      u"grep",   u"rg",
    u"sed",     u"awk",        u"rm",      u"cp",        u"mv",      u"xargs",    u"ln",      u"tar",    u"unzip",
    u"chsh",    u"zsh",        u"bash",    u"node",      u"python",  u"ruby",     u"go",      u"ps",     u"lsof"};

// Each marker begins with one of the characters isCodeLine tests before it walks this list; a
// marker with a new first character needs that test widened too. The space in "$ " keeps a price
// such as "$5" from matching.
constexpr std::array<std::u16string_view, 12> lineStartMarkers{
    u"//", u"/*", u"<!--", u"#!", u"#include", u"#import", u"#define", u"#if", u"#endif", u"#pragma", u"$ ", u"```"};

constexpr std::u16string_view leadingPunctuation = u"([«\"'“„‘—–-";
constexpr std::u16string_view trailingPunctuation = u".,:;!?…)]»\"'”’—–-";

// The patterns keep their ICU meaning; possessive runs stand only where the next token cannot be in the
// run, which changes no result and spares the engine the backtracking.
const IcuRegex& htmlTag() {
    // The character after "<" must be a letter, "!", "?" or "/", so "<3" and "< 5" are not tags.
    static const IcuRegex r(uR"(^<[A-Za-z!?/][^<>]*+>)");
    return r;
}
// After the name must come a sign of a declaration or the end of the line. "let x = 5" matches;
// "let me know" does not, because "k" follows the name "me".
const IcuRegex& declaration() {
    static const IcuRegex r(
        uR"(^(?:(?:public|private|internal|fileprivate|open|static|final|export|default|async|override|abstract|pub|protected)\s+)*(?:func|fn|def|class|struct|enum|protocol|extension|interface|trait|impl|type|typealias|let|var|const|val|function)\s+[A-Za-z_$][\w$]*+\s*+(?:[:=({<\[]|->|$))");
    return r;
}
// "else", "try" and "finally" must stand alone before the colon, "for" needs an "in" and "with"
// needs an "as". So "for x in items:" matches and "for example:" does not.
const IcuRegex& pythonBlock() {
    static const IcuRegex r(
        uR"(^(?:for\s+\w+(?:\s*,\s*\w+)*\s+in\s+.+|while\s+.+|elif\s+.+|else|try|finally|except(?:\s+.+)?|with\s+.+\s+as\s+\w+)\s*:$)");
    return r;
}
// The whole line has to fit: "import os" matches, while "import taxes rise" fails at the third
// word.
const IcuRegex& importLine() {
    static const IcuRegex r(
        uR"(^(?:import\s+(?:[\w.]+|.+\s+from\s+["'].+["'])\s*;?|from\s+[\w.]+\s+import\s+[\w*, ]+)$)");
    return r;
}
const IcuRegex& sqlStatement() {
    static const IcuRegex r(
        uR"(^(?:SELECT|INSERT\s+INTO|UPDATE|DELETE\s+FROM|CREATE\s+(?:TABLE|INDEX|VIEW)|ALTER\s+TABLE|DROP\s+(?:TABLE|INDEX|VIEW)|WITH)\s)");
    return r;
}
// The parenthesis must touch the name. The lookahead refuses plural endings, so "file(s)" is not a
// call; a single letter in parentheses, as in "f(x)", is refused by the same rule.
const IcuRegex& callAtStart() {
    static const IcuRegex r(
        uR"(^(?:(?:await|try|return|new|throw|yield)\s+)?\.?[A-Za-z_$][\w$.]*\((?![A-Za-z]\)|es\)|ies\)))");
    return r;
}
// Arguments may hold one further level of parentheses, and after the call only closing marks may
// follow: "total = max(a, min(b, c));" matches from "max".
const IcuRegex& callAtEnd() {
    static const IcuRegex r(uR"([A-Za-z_$][\w$]*+\((?![A-Za-z]\)|es\)|ies\))(?:[^()]|\([^()]*+\))*\)[);,]*$)");
    return r;
}
// A single name, possibly with members or subscripts, must reach the sign: "x = 5" matches, "the
// answer = 5" does not.
const IcuRegex& assignment() {
    static const IcuRegex r(uR"(^(?:export\s+)?[A-Za-z_$][\w$.\[\]"']*\s*[-+*/]?=\s*\S)");
    return r;
}

// ICU's \w: alphabetic characters, marks, decimal digits, connector punctuation and the two joiners.
bool isRegexWordCharacter(char32_t c) {
    // The joiners are format characters, so the category tests below would miss them.
    if (c == 0x200C || c == 0x200D) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || type == U_NON_SPACING_MARK ||
           type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK || type == U_DECIMAL_DIGIT_NUMBER ||
           type == U_CONNECTOR_PUNCTUATION;
}

// Must accept the same characters as the first class in callAtEnd, since callAtEndMatches uses it
// to choose where that pattern is tried. All are ASCII, so one UTF-16 unit is enough.
bool isIdentifierStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$';
}

// `callAtEnd` searched anywhere, trying only the first identifier start of each run of [\w$] that ends in
// "(": a match from any later start of the same run implies one from the first, since what follows the
// parenthesis does not depend on where the name began. Keeps a long name from costing its square.
bool callAtEndMatches(std::u16string_view line) {
    for (std::size_t p = line.find(u'('); p != std::u16string_view::npos; p = line.find(u'(', p + 1)) {
        std::size_t runStart = p;
        while (runStart > 0) {
            std::size_t before = runStart - 1;
            // Steps back over both halves of a surrogate pair, so that the whole character is
            // classified and not its trailing half.
            if (U16_IS_TRAIL(line[before]) && before > 0 && U16_IS_LEAD(line[before - 1])) --before;
            const char32_t c = codePointAt(line, before);
            if (c != U'$' && !isRegexWordCharacter(c)) break;
            runStart = before;
        }
        // A run may open with digits or non-ASCII letters, which cannot begin the pattern's name:
        // in "9lives(" the attempt starts at "l".
        std::size_t start = runStart;
        while (start < p && !isIdentifierStart(line[start])) ++start;
        // When start reaches p, no usable name stands before the parenthesis, as in "(a)" or "2(",
        // and the search moves to the next one.
        if (start < p && callAtEnd().lookingAt(line, start)) return true;
    }
    return false;
}

bool contains(std::u16string_view text, char16_t c) {
    return text.find(c) != std::u16string_view::npos;
}
bool containsAny(std::u16string_view text, std::u16string_view chars) {
    return text.find_first_of(chars) != std::u16string_view::npos;
}

bool isNewline(char16_t c) {
    // The range covers line feed, vertical tab, form feed and carriage return; the others are next
    // line and the line and paragraph separators. A CR LF pair gives an empty piece between its
    // halves, which looksLikeCode drops.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::u16string_view trimSpacesAndTabs(std::u16string_view s) {
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
    return s;
}

// Tells "break;" from a clause of prose that ends in a semicolon. Expects a non-empty line whose
// last character is that semicolon; on an empty one size() - 1 would wrap around.
bool isStatement(std::u16string_view line) {
    const std::u16string_view body = line.substr(0, line.size() - 1);
    // Without a space there is a single token before the semicolon, which is taken as a statement
    // at once.
    if (!contains(body, u' ')) return true;
    if (containsAny(body, u"()[]{}<>=+*/\\|&$#@_\"'")) return true;
    std::size_t end = 0;
    while (end < line.size()) {
        std::size_t next;
        if (!u_isalpha(static_cast<UChar32>(codePointAt(line, end, &next)))) break;
        end = next;
    }
    return statementKeywords.contains(line.substr(0, end));
}

bool isWordByte(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

// Expects p at the "-" of a "->". The arrow counts when word characters touch both sides, as in
// "ptr->next", or when the nearest non-space before it is ")", as in "f() -> Int". In "home ->
// work" neither holds.
bool isCodeArrow(const std::string& bytes, std::size_t p) {
    const std::size_t n = bytes.size();
    if (p >= 1 && p + 2 < n && isWordByte(static_cast<unsigned char>(bytes[p - 1])) &&
        isWordByte(static_cast<unsigned char>(bytes[p + 2])))
        return true;
    for (std::size_t i = p; i > 0; --i) {
        if (bytes[i - 1] == ' ') continue;
        return bytes[i - 1] == ')';
    }
    return false;
}

// The last two flags say merely that "(" or "=" was seen. They are complete only if hasOperator is
// false, because the scan stops at the first operator.
struct SymbolScan {
    bool hasOperator = false;
    bool hasCall = false;
    bool hasAssignment = false;
};

SymbolScan scanSymbols(std::u16string_view line) {
    // Each pair is packed at compile time into one number, first character in the high byte: "=>"
    // becomes 0x3D3E. "->" is absent because it also turns up in prose and goes through
    // isCodeArrow.
    static constexpr std::array<std::uint16_t, 18> operatorPairs = [] {
        constexpr std::array<const char*, 18> pairs{
            "=>", "::", "&&", "||", "==", "!=", "+=", "-=", "*=", "/=", ":=", "<=", ">=", "</", "/>", "<?", "${", "$("};
        std::array<std::uint16_t, 18> values{};
        for (std::size_t i = 0; i < pairs.size(); ++i)
            values[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(pairs[i][0]) << 8 |
                                                   static_cast<unsigned char>(pairs[i][1]));
        return values;
    }();
    // In UTF-8 no byte of a multi-byte character equals an ASCII one, so comparing neighbouring
    // bytes cannot find a false pair.
    const std::string bytes = utf8(line);
    SymbolScan scan;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '(') scan.hasCall = true;
        if (bytes[i] == '=') scan.hasAssignment = true;
        if (i == 0) continue;
        const auto pair = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i - 1]) << 8 |
                                                     static_cast<unsigned char>(bytes[i]));
        if (std::find(operatorPairs.begin(), operatorPairs.end(), pair) != operatorPairs.end() ||
            (bytes[i - 1] == '-' && bytes[i] == '>' && isCodeArrow(bytes, i - 1))) {
            scan.hasOperator = true;
            break;
        }
    }
    return scan;
}

// Expects word to be the firstWord of line, so that word.size() is the index of the character
// right after it.
bool isShellCommand(std::u16string_view line, std::u16string_view word) {
    if (word.empty() || word.front() < u'a' || word.front() > u'z') return false;
    // The length test comes first because it guards the index. A bare "ls" is refused, and so is
    // "docker-compose up", whose first word "docker" is followed by a hyphen.
    if (word.size() >= line.size() || line[word.size()] != u' ') return false;
    if (commands.contains(word)) return true;
    // A spaced pipe is accepted after any first word that begins with a lower-case letter, listed
    // or not.
    if (line.find(u" | ") != std::u16string_view::npos) return true;
    if (!ambiguousCommands.contains(word)) return false;
    bool first = true;
    for (std::size_t start = 0; start < line.size();) {
        const std::size_t end = std::min(line.find(u' ', start), line.size());
        const std::u16string_view piece = line.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        if (first) {
            first = false;
            continue;
        }
        // From here one argument of an ambiguous command is enough: an option, a path or shell
        // character, or a dot strictly inside. "open notes.txt" passes; "open it." does not, since
        // its dot is the last character.
        if (piece.front() == u'-') return true;
        if (containsAny(piece, u"/~|><*=$")) return true;
        if (piece.size() > 2 && contains(piece.substr(1, piece.size() - 2), u'.')) return true;
    }
    return false;
}

// Patterns run only until one of them gives up on the calling thread: a text built to make them backtrack
// then costs one time limit, not one per line. A rule whose pattern is skipped counts as no match, as it
// would on a timeout.
class PatternGate {
public:
    // The count is read from the calling thread here and in open(), so a gate must be used on the
    // thread that created it.
    PatternGate() : start_(IcuRegex::timeoutsOnThisThread()) {}
    bool open() const { return IcuRegex::timeoutsOnThisThread() == start_; }

private:
    std::uint64_t start_;
};

bool isSQL(std::u16string_view line, std::u16string_view word, const PatternGate& patterns) {
    // A keyword in capitals is settled here either way and does not fall through to the looser
    // rule below.
    if (sqlKeywords.contains(word)) return patterns.open() && sqlStatement().find(line);
    // The longest keyword has six letters, so longer words skip the conversion. Other spellings
    // need a lower-case " from " and one of "*=;": "select * from users" passes, "select a gift
    // from us" does not.
    if (word.size() <= 6 && sqlKeywords.contains(uppercased(word)))
        return line.find(u" from ") != std::u16string_view::npos && containsAny(line, u"*=;");
    return false;
}

// Returns the leading run of letters, numbers and underscores as a view into line, empty when the
// line opens with punctuation.
std::u16string_view firstWord(std::u16string_view line) {
    std::size_t end = 0;
    while (end < line.size()) {
        std::size_t next;
        const char32_t c = codePointAt(line, end, &next);
        const auto category = U_GET_GC_MASK(static_cast<UChar32>(c));
        if (c != U'_' && !(category & (U_GC_L_MASK | U_GC_N_MASK))) break;
        end = next;
    }
    return line.substr(0, end);
}

std::u16string_view strippingPunctuation(std::u16string_view word) {
    while (!word.empty() && contains(leadingPunctuation, word.front())) word.remove_prefix(1);
    while (!word.empty() && contains(trailingPunctuation, word.back())) word.remove_suffix(1);
    return word;
}

// Expects a trimmed line. The order matters for cost, and partly for correctness: scan's flags may
// be read only after hasOperator has been ruled out. Each pattern is preceded by a check of the
// gate, since an earlier one may just have closed it.
bool isCodeLine(std::u16string_view line, const PatternGate& patterns) {
    if (line.empty()) return false;
    const char16_t first = line.front();
    const char16_t last = line.back();
    if (contains(u"/<#$`", first)) {
        for (auto marker : lineStartMarkers)
            if (line.starts_with(marker)) return true;
    }
    if (last == u'{') return true;
    if (first == u'}') return true;
    if (last == u'}' && contains(line, u'{')) return true;
    // A line made up entirely of brackets and separators, such as "});".
    if (line.find_first_not_of(u"{}[]();,") == std::u16string_view::npos) return true;
    if (last == u';' && isStatement(line)) return true;
    const SymbolScan scan = scanSymbols(line);
    if (scan.hasOperator) return true;
    const std::u16string_view word = firstWord(line);
    if (first == u'<' && patterns.open() && htmlTag().find(line)) return true;
    if (declarationKeywords.contains(word) && patterns.open() && declaration().find(line)) return true;
    if (last == u':' && blockKeywords.contains(word) && patterns.open() && pythonBlock().find(line)) return true;
    if ((word == u"import" || word == u"from") && patterns.open() && importLine().find(line)) return true;
    if (isShellCommand(line, word)) return true;
    if (isSQL(line, word, patterns)) return true;
    // The gate is asked again between the two patterns because callAtStart may itself have timed
    // out.
    if (scan.hasCall && patterns.open() && (callAtStart().find(line) || (patterns.open() && callAtEndMatches(line))))
        return true;
    if (scan.hasAssignment) return patterns.open() && assignment().find(line);
    return false;
}

}  // namespace

bool isCodeApp(const std::optional<std::string>& bundleID) {
    if (!bundleID) return false;
    std::string id = *bundleID;
    // Lowers ASCII letters only, so the result does not depend on the locale.
    for (char& c : id)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return codeAppBundleIDs().contains(id) || id.starts_with("com.jetbrains.") || id.starts_with("com.sublimetext.") ||
           id.starts_with("jetbrains-");
}

bool isCodeLine(std::u16string_view line) {
    // The temporary gate lives until the call returns, so passing it by reference is sound; each
    // call starts with a fresh one.
    return isCodeLine(line, PatternGate());
}

bool looksLikeCode(std::u16string_view text) {
    if (!text.empty()) {
        const char16_t first = text.front();
        const char16_t last = text.back();
        // These two tests look at the ends of the whole text, before it is cut. Square brackets
        // also need a quote, brace or colon inside, so "[sic]" is not taken for data.
        if (first == u'{' && last == u'}') return true;
        if (first == u'[' && last == u']' && containsAny(text, u"\"{:")) return true;
    }
    const std::u16string_view head = graphemePrefix(text, maxScannedCharacters);
    std::vector<std::u16string_view> lines;
    for (std::size_t start = 0; start < head.size() && lines.size() < maxLines;) {
        std::size_t end = start;
        while (end < head.size() && !isNewline(head[end])) ++end;
        if (end > start) lines.push_back(head.substr(start, end - start));
        start = end + 1;
    }
    // Created once, outside the loop, so that the time limit is paid once per text.
    const PatternGate patterns;
    std::size_t nonBlank = 0;
    std::size_t codeLines = 0;
    std::size_t indented = 0;
    for (const auto untrimmed : lines) {
        const std::u16string_view line = trimSpacesAndTabs(untrimmed);
        if (line.empty()) continue;
        ++nonBlank;
        // Indentation is read from the untrimmed line, and counts only for lines not already
        // recognised as code.
        if (isCodeLine(line, patterns))
            ++codeLines;
        else if (untrimmed.starts_with(u"\t") || untrimmed.starts_with(u"  "))
            ++indented;
    }
    // At least one real code line is required, so indentation alone does not make a text code.
    // With 5 non-blank lines, 2 code and 1 indented give 6 >= 5 and pass; 1 and 1 give 4 and fail.
    return codeLines > 0 && 2 * (codeLines + indented) >= nonBlank;
}

bool looksLikeProse(std::u16string_view text) {
    const std::u16string_view head = graphemePrefix(text, maxScannedCharacters);
    std::size_t tokens = 0;
    std::size_t examined = 0;
    std::size_t words = 0;
    bool nonASCII = false;
    for (std::size_t i = 0; i < head.size();) {
        std::size_t next;
        while (i < head.size() && isWhitespace(codePointAt(head, i, &next), WhitespaceSet::unicodeWhiteSpace)) i = next;
        if (i >= head.size()) break;
        std::size_t end = i;
        while (end < head.size() && !isWhitespace(codePointAt(head, end, &next), WhitespaceSet::unicodeWhiteSpace))
            end = next;
        const std::u16string_view token = head.substr(i, end - i);
        i = end;
        ++tokens;
        if (examined == maxProseTokens) continue;
        ++examined;
        const std::u16string_view stripped = strippingPunctuation(token);
        // A token that was all punctuation, such as a lone dash, is empty by now; it skips the
        // loop and counts as a word.
        bool isWord = true;
        bool sawNonASCIILetter = false;
        for (std::size_t k = 0; k < stripped.size() && isWord;) {
            const char32_t c = codePointAt(stripped, k, &next);
            const auto category = U_GET_GC_MASK(static_cast<UChar32>(c));
            const bool letter = category & U_GC_L_MASK;
            // One other character disqualifies the token: "don't" and "well-known" are words,
            // "a/b" and "x=1" are not.
            if (!letter && !(category & U_GC_N_MASK) && c != U'-' && c != U'\'' && c != U'’') isWord = false;
            if (letter && c >= 0x80) sawNonASCIILetter = true;
            k = next;
        }
        if (!isWord) continue;
        ++words;
        if (sawNonASCIILetter) nonASCII = true;
    }
    if (tokens == 0) return false;
    // Four fifths of the inspected tokens must be words: of 10, 8 give 40 >= 40 and 7 fall short.
    // Up to three tokens say little in ASCII, so "Hello there" is refused, while a single word
    // with a non-ASCII letter, such as "Привет", passes.
    return 5 * words >= 4 * examined && (tokens > 3 || nonASCII);
}

}  // namespace tekstush::CodeDetection
