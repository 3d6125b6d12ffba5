/*
 * Switches start at login on and off by writing or deleting one desktop entry in the autostart
 * folder. Nothing about the state is kept in memory: status reads the file each time, so it also
 * sees a change made by the desktop's own settings. Enabling builds the text from the stored
 * command and replaces the whole file, which also drops a switch-off line left in it.
 */
#include "Platform/Linux/XdgAutostart.h"

#include "Core/Foundation/Files.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace tekstush {

std::filesystem::path XdgAutostart::defaultFolder() {
    return configFolder().parent_path() / "autostart";
}

XdgAutostart::XdgAutostart(std::filesystem::path folder, std::vector<std::string> command)
    : folder_(std::move(folder)), command_(std::move(command)) {
    // Without a command the running executable's own path is used; if the link can't be read, the
    // bare name is left for the session to find on its PATH.
    if (command_.empty()) {
        std::error_code error;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
        command_.push_back(error ? std::string("tekstush") : self.string());
    }
}

std::string XdgAutostart::execLine(const std::vector<std::string>& command) {
    std::string line;
    for (const std::string& argument : command) {
        if (!line.empty()) line += ' ';
        // Field codes start with "%"; a literal one is doubled, quoted or not.
        std::string quoted;
        // An empty argument has to be written as "", or it would vanish from the line.
        bool needsQuotes = argument.empty();
        for (char c : argument) {
            if (std::strchr(" \t\n\"'\\><~|&;$*?#()`", c)) needsQuotes = true;
            // These four are also in the list above, so a backslash is never added to an argument
            // that stays unquoted.
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
            if (c == '%') quoted += '%';
        }
        if (needsQuotes) quoted = '"' + quoted + '"';
        // The string-value escapes apply on top of the quoting.
        for (char c : quoted) {
            // Example: $x is "\$x" after the quoting and "\\$x" in the file. A reader undoes the
            // two layers in the opposite order.
            switch (c) {
                case '\\':
                    line += "\\\\";
                    break;
                case '\n':
                    line += "\\n";
                    break;
                case '\t':
                    line += "\\t";
                    break;
                case '\r':
                    line += "\\r";
                    break;
                default:
                    line += c;
            }
        }
    }
    return line;
}

std::string XdgAutostart::entry(const std::vector<std::string>& command) {
    std::ostringstream out;
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Текстуш\n"
        << "Comment=Помощник для текста\n"
        << "Exec=" << execLine(command) << "\n"
        << "Icon=ru.tekstush.app\n"
        << "Terminal=false\n"
        << "NoDisplay=true\n"
        << "X-GNOME-Autostart-enabled=true\n";
    return out.str();
}

LoginItem::Status XdgAutostart::status() {
    const auto text = readFile(entryPath(), 64 * 1024);
    if (!text) return Status::notRegistered;
    // An entry the user switched off in the desktop's own settings stays there, hidden.
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);)
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return Status::notRegistered;
    return Status::enabled;
}

Result<void> XdgAutostart::setEnabled(bool enabled) {
    if (!enabled) {
        // A file that is already gone counts as success, so disabling twice is fine.
        if (::unlink(entryPath().c_str()) != 0 && errno != ENOENT)
            return failure(std::string("Не удалось удалить файл автозапуска (") + std::strerror(errno) + ")");
        return {};
    }
    if (auto folder = ensureFolder(folder_); !folder) return folder;
    return writeFileAtomically(entryPath(), entry(command_));
}

}  // namespace tekstush
