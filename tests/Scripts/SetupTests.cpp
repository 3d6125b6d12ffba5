// scripts/setup: quick when everything is installed (scripts/run calls it before each start), and the one list
// of what the scripts and the tests need.

#include "Core/Foundation/Files.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace tekstush {
namespace {

namespace fs = std::filesystem;

// A folder of stand-ins for dpkg-query and apt-get that log their calls; dpkg-query reports every package
// installed but those named in `missing`.
class FakeTools {
public:
    explicit FakeTools(const std::string& missing) {
        char pattern[] = "/tmp/tekstush-setup-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        write("dpkg-query",
              "#!/bin/sh\n"
              "echo call >> '" +
                  log().string() +
                  "'\n"
                  "format=\"$2\"; shift 2\n"
                  "for p in \"$@\"; do\n"
                  "  case ' " +
                  missing +
                  " ' in *\" $p \"*) continue ;; esac\n"
                  "  case \"$format\" in *Status-Status*) echo \"$p installed\" ;; *) printf 'install ok installed' ;; "
                  "esac\n"
                  "done\n");
        write("apt-get", "#!/bin/sh\necho \"$@\" >> '" + (folder_ / "apt.log").string() + "'\n");
        write("sudo", "#!/bin/sh\nexec \"$@\"\n");
    }
    ~FakeTools() { fs::remove_all(folder_); }

    fs::path log() const { return folder_ / "dpkg.log"; }
    int queries() const {
        std::istringstream lines(readFile(log(), 1 << 20).value_or(""));
        int count = 0;
        for (std::string line; std::getline(lines, line);) ++count;
        return count;
    }
    std::string installs() const { return readFile(folder_ / "apt.log", 1 << 20).value_or(""); }
    std::string path() const { return folder_.string() + ":" + std::getenv("PATH"); }

private:
    void write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(writeFileAtomically(folder_ / name, text));
        ::chmod((folder_ / name).c_str(), 0700);
    }
    fs::path folder_;
};

TEST(Setup, AsksDpkgOnceAndInstallsOnlyWhatIsMissing) {
    const std::string setup = std::string(TEKSTUSH_SOURCE_DIR) + "/scripts/setup";
    {
        FakeTools tools("");
        const auto result = testing::run({"/usr/bin/env", "PATH=" + tools.path(), setup});
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(tools.queries(), 1);
        EXPECT_EQ(tools.installs(), "");
    }
    {
        FakeTools tools("xterm zsh");
        const auto result = testing::run({"/usr/bin/env", "PATH=" + tools.path(), setup});
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(tools.queries(), 1);
        const auto installs = tools.installs();
        EXPECT_NE(installs.find(" zsh"), std::string::npos) << installs;
        EXPECT_NE(installs.find(" xterm"), std::string::npos) << installs;
        EXPECT_EQ(installs.find("mousepad"), std::string::npos) << installs;
    }
}

std::string source(const fs::path& path) {
    return readFile(path, 1 << 22).value_or("");
}

std::string baseName(const std::string& command) {
    return fs::path(command).filename().string();
}

// The programs a source starts: argv lists handed to the session helpers, paths of installed programs.
std::set<std::string> programsStartedBy(const std::string& code) {
    // Plain searches first: a regular expression over every source took the test seconds. Each quote is taken
    // for an opening one: escaped quotes and raw strings leave no pairs to count on.
    static const std::regex starter(R"re((?:Child|Driven)\s+\w+\(\{$)re");
    static const std::regex path(R"re((?:/usr)?/s?bin/[\w.+-]+|/usr/libexec/[\w.+-]+)re");
    std::set<std::string> found;
    for (std::size_t open = code.find('"'); open != std::string::npos; open = code.find('"', open + 1)) {
        const std::size_t close = code.find('"', open + 1);
        if (close == std::string::npos) break;
        const std::string literal = code.substr(open + 1, close - open - 1);
        const std::string before = code.substr(open >= 40 ? open - 40 : 0, open >= 40 ? 40 : open);
        const bool argv = before.ends_with("run({") || before.ends_with("argv{") || before.ends_with("execl(") ||
                          before.ends_with("<Driven>(std::vector<std::string>{") ||
                          (before.ends_with("({") && std::regex_search(before, starter));
        if (argv && !literal.empty() && literal.find(' ') == std::string::npos) found.insert(baseName(literal));
        // A path is a program only where one is installed there: tests name made-up paths as data too.
        if (literal.starts_with('/') && std::regex_match(literal, path) && ::access(literal.c_str(), X_OK) == 0)
            found.insert(baseName(literal));
    }
    return found;
}

// The commands a bash script runs by name: the first word of each simple command, past assignments and
// prefixes such as `exec`; quoted text, comments, here-documents, builtins and the script's functions left out.
std::set<std::string> commandsRunBy(const std::string& script) {
    std::string text;
    std::istringstream lines(script);
    std::string heredocEnd;
    for (std::string line; std::getline(lines, line);) {
        if (!heredocEnd.empty()) {
            if (line == heredocEnd) heredocEnd.clear();
            continue;
        }
        static const std::regex heredoc(R"re(<<-?\s*'?([A-Za-z_]\w*)'?)re");
        if (std::smatch m; std::regex_search(line, m, heredoc)) heredocEnd = m[1];
        static const std::regex comment(R"re((^|\s)#.*)re");
        // A case's patterns, on the line of its `case ... in` or on a line of their own.
        static const std::regex casePattern(R"re(\bcase\b[^;]*?\bin\b[^)]*\)|^\s*[^\s()|]+(\s*\|\s*[^\s()|]+)*\))re");
        line = std::regex_replace(std::regex_replace(line, comment, "$1"), casePattern, "");
        text += line + "\n";
    }
    static const std::regex singleQuoted("'[^']*'"), arithmetic(R"re(\(\([^)]*\)\))re");
    text = std::regex_replace(std::regex_replace(text, singleQuoted, "''"), arithmetic, "");

    // A substitution's command is one of its own; the word it stands in keeps its place.
    std::vector<std::string> parts;
    static const std::regex substitution(R"re([$<>]\(([^()]*)\))re");
    for (std::smatch m; std::regex_search(text, m, substitution);) {
        parts.push_back(m[1]);
        text = m.prefix().str() + "x" + m.suffix().str();
    }
    parts.push_back(text);

    std::set<std::string> functions;
    static const std::regex definition(R"re((?:^|\n)\s*([\w-]+)\s*\(\)\s*\{)re");
    for (std::sregex_iterator m(text.begin(), text.end(), definition), end; m != end; ++m) functions.insert((*m)[1]);
    static const std::set<std::string> builtins = {
        ":",       "[",     "[[",      "]]",     "alias", "break",    "builtin",   "cd",       "command", "continue",
        "declare", "echo",  "eval",    "exec",   "exit",  "export",   "false",     "getopts",  "hash",    "kill",
        "let",     "local", "mapfile", "printf", "pwd",   "read",     "readarray", "readonly", "return",  "set",
        "shift",   "shopt", "source",  "test",   "trap",  "true",     "type",      "ulimit",   "umask",   "unset",
        "wait",    "if",    "then",    "else",   "elif",  "fi",       "case",      "esac",     "for",     "select",
        "while",   "until", "do",      "done",   "in",    "function", "time",      "!",        "{",       "}"};
    // Commands start a line or follow a separator, a group's brace or a subshell's parenthesis.
    static const std::regex separator(R"re(;;?|&&|\|\||\||&|(?:^|\s)\(|\)|(?:^|\s)\{\s|\}|\n)re");
    // Words before a command: it runs all the same.
    static const std::set<std::string> prefixes = {"$SUDO", "sudo", "exec", "command", "time",  "!", "if",
                                                   "then",  "elif", "else", "while",   "until", "do"};
    static const std::regex assignment(R"re([A-Za-z_]\w*(\[[^\]]*\])?\+?=.*)re");
    static const std::regex name(R"re([A-Za-z/][\w./+-]*)re");
    std::set<std::string> found;
    // Quoted words and array values are no commands.
    static const std::regex doubleQuoted(R"re("[^"]*")re"), array(R"re(([A-Za-z_]\w*\+?=)\([^()]*\))re");
    for (std::string& commands : parts)
        commands = std::regex_replace(std::regex_replace(commands, doubleQuoted, "\"\""), array, "$1x");
    for (const std::string& commands : parts)
        for (std::sregex_token_iterator part(commands.begin(), commands.end(), separator, -1), end; part != end;
             ++part) {
            std::istringstream words(part->str());
            for (std::string word; words >> word;) {
                if (std::regex_match(word, assignment) || prefixes.contains(word)) continue;
                // A repository script (scripts/session) is no dependency.
                const bool repository = word.find('/') != std::string::npos && word[0] != '/';
                if (std::regex_match(word, name) && !repository && !builtins.contains(word) &&
                    !functions.contains(word))
                    found.insert(baseName(word));
                break;
            }
        }
    return found;
}

// Whether `command` runs: a path to a program, or a program's name on the PATH.
bool installed(const std::string& command) {
    if (command.find('/') != std::string::npos) return ::access(command.c_str(), X_OK) == 0;
    std::istringstream folders(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((fs::path(folder) / command).c_str(), X_OK) == 0) return true;
    return false;
}

TEST(Setup, ListsEveryCommandTheScriptsAndTestsRunAndEachIsInstalled) {
    const fs::path root = TEKSTUSH_SOURCE_DIR;
    const auto listed = testing::run({root / "scripts/setup", "--commands"});
    ASSERT_EQ(listed.status, 0) << listed.output;
    std::map<std::string, std::string> packageOf;  // by the command's own name
    std::istringstream lines(listed.output);
    for (std::string command, package; lines >> command >> package;) {
        packageOf[baseName(command)] = package;
        EXPECT_TRUE(installed(command)) << command << " is missing: scripts/setup installs " << package;
    }
    ASSERT_FALSE(packageOf.empty()) << listed.output;

    std::map<std::string, std::string> needed;  // command, where it is run
    const auto need = [&](const std::set<std::string>& commands, const fs::path& where) {
        for (const auto& command : commands)
            needed[command] += (needed[command].empty() ? "" : ", ") + fs::relative(where, root).string();
    };
    for (const char* folder : {"tests", "src"})
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const auto extension = entry.path().extension();
            if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h"))
                need(programsStartedBy(source(entry.path())), entry.path());
        }
    for (const char* folder : {".ci", "scripts", "tests"})
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            const std::string text = entry.is_regular_file() ? source(entry.path()) : "";
            if (text.starts_with("#!/usr/bin/env bash\n")) need(commandsRunBy(text), entry.path());
        }
    for (const auto& [command, where] : needed)
        EXPECT_TRUE(packageOf.contains(command))
            << where << " runs " << command << ", which scripts/setup does not list with its package";
}

// The command finder over the constructs the scripts use.
TEST(Setup, FindsTheCommandsAScriptRuns) {
    const std::string script = R"sh(#!/usr/bin/env bash
set -euo pipefail
# comment naming notacommand
helper() { /usr/bin/time -f '%e' "$@"; }
X=1 Y="$(dirname "$0")" first --flag | second -x && third || { fourth; exit 1; }
[ -d "$dir" ] || mkdir -p "$dir"
while read -r a b; do helper "$a"; done < <(producer -q)
for ((k = 1; k < 3; k++)); do $SUDO installer "${list[@]}"; done
case $x in
  one | two) fifth ;;
  *) echo "a|notacommand"; exec sixth ;;
esac
case $y in A | B) if eighth; then ninth; fi ;; esac
cat <<'END'
notacommand either
END
awk '{ sum += $1; n++ }
     END { print sum }' file
local list=(a b) entry
items+=("$p") scripts/session seventh
"${run[@]}" "$b"
)sh";
    EXPECT_EQ(commandsRunBy(script),
              (std::set<std::string>{"awk", "cat", "dirname", "eighth", "fifth", "first", "fourth", "installer",
                                     "mkdir", "ninth", "producer", "second", "sixth", "third", "time"}));
    EXPECT_EQ(programsStartedBy(R"cpp(run({"xset", "q"});
                                      Child xterm({"/usr/bin/xterm", "-e"});
                                      std::vector<std::string> argv{"setxkbmap", "-layout"};
                                      ::execl("/usr/bin/Xvfb", "Xvfb");
                                      names({"not", "a program"});
                                      const char* shell = "/bin/zsh";
                                      data("/usr/bin/not-installed");)cpp"),
              (std::set<std::string>{"xset", "xterm", "setxkbmap", "Xvfb", "zsh"}));
}

}  // namespace
}  // namespace tekstush
