/*
 * Describes the program and the machine it runs on, as a report for people and as JSON.
 * makeAppInfo reads no files itself: it takes their contents as raw text, has the
 * SystemFactsParsing functions pick out fields through the shared line splitter, and fills gaps
 * with fallback words. The texts then pass through value, which trims and bounds them. AppInfo's
 * methods and the JSON functions work on the finished result.
 */
#include "Core/System/AppInfo.h"

#include "Core/Foundation/IsoDate.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace tekstush {

namespace {

// Marks an empty version or build. fullVersion compares against it, so both places must use this
// constant.
constexpr std::u16string_view dash = u"\u2014";
// Longer values from the system's files are cut: they only label the machine.
constexpr std::size_t maxValueLength = 160;

// The result is a view into the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// A value of the system's files as a text: up to its first zero byte, trimmed, bounded, decoded with
// replacement of broken sequences.
std::u16string value(std::string_view raw) {
    // The cut at the zero byte comes before trimming, so blanks just in front of that byte go as
    // well.
    raw = trim(raw.substr(0, raw.find('\0')));
    // The limit counts bytes before decoding: 160 bytes of Cyrillic make about 80 letters.
    auto text = utf16(raw.substr(0, maxValueLength));
    return text;
}

// Firmware that leaves the product fields to the maker often fills them with one of these.
bool isPlaceholder(std::string_view text) {
    constexpr std::array<std::string_view, 8> placeholders{"To be filled by O.E.M.",
                                                           "To Be Filled By O.E.M.",
                                                           "System Product Name",
                                                           "System manufacturer",
                                                           "Default string",
                                                           "Not Applicable",
                                                           "None",
                                                           "Unknown"};
    // The match is exact, case included, which is why one phrase is listed in two spellings.
    // Callers must trim first.
    return std::ranges::find(placeholders, text) != placeholders.end();
}

// Only a matching pair of quotes is removed, and only inside one does a backslash give way to the
// character after it: "a\"b" in quotes becomes a"b. Text without quotes keeps its backslashes.
std::string unquoted(std::string_view v) {
    v = trim(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
        std::string out;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (v[i] == '\\' && i + 1 < v.size()) ++i;
            out += v[i];
        }
        return out;
    }
    return std::string(v);
}

// Each line of `text` as a key and a value split at `separator`, until `visit` returns true.
template <class Visit>
void forEachField(std::string_view text, char separator, Visit visit) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const auto at = line.find(separator);
        // Lines without the separator, blank ones among them, are skipped. Further separators stay
        // in the value, which is passed on untrimmed, unlike the key.
        if (at == std::string_view::npos) continue;
        if (visit(trim(line.substr(0, at)), line.substr(at + 1))) return;
    }
}

}  // namespace

namespace SystemFactsParsing {

std::string osName(std::string_view osRelease) {
    std::string pretty, name, version;
    forEachField(osRelease, '=', [&](std::string_view key, std::string_view v) {
        if (key == "PRETTY_NAME")
            pretty = unquoted(v);
        else if (key == "NAME")
            name = unquoted(v);
        else if (key == "VERSION_ID")
            version = unquoted(v);
        // Never stops early, since the three keys may come in any order; a repeated key takes its
        // last value.
        return false;
    });
    // The name and the number read best beside the kernel in parentheses; the free-form name otherwise.
    if (!name.empty() && !version.empty()) return name + " " + version;
    return pretty.empty() ? name : pretty;
}

std::string cpuModel(std::string_view cpuInfo) {
    std::string model;
    forEachField(cpuInfo, ':', [&](std::string_view key, std::string_view v) {
        if (key != "model name" && key != "Hardware" && key != "cpu model") return false;
        model = std::string(trim(v));
        // Stops at the first model that is not empty, as the file repeats its fields for each
        // processor.
        return !model.empty();
    });
    return model;
}

std::optional<std::uint64_t> memTotalKiB(std::string_view memInfo) {
    std::optional<std::uint64_t> total;
    forEachField(memInfo, ':', [&](std::string_view key, std::string_view v) {
        if (key != "MemTotal") return false;
        v = trim(v);
        std::uint64_t kib = 0;
        const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), kib);
        // from_chars stops after the digits: "16316412 kB" gives the number, and the trimmed rest
        // must be exactly "kB". Another unit or an overflow leaves the total unset.
        if (error == std::errc{} && trim(std::string_view(end, v.data() + v.size() - end)) == "kB") total = kib;
        return true;
    });
    return total;
}

}  // namespace SystemFactsParsing

AppInfo makeAppInfo(const BuildFacts& build, const SystemFacts& system) {
    AppInfo info;
    info.name = u"Текстуш";
    info.version = build.version.empty() ? std::u16string(dash) : value(build.version);
    info.build = build.build.empty() ? std::u16string(dash) : value(build.build);
    info.buildDate = build.executableModified;

    // The distribution and its release, the kernel in place of the system build, then the session.
    auto os = value(SystemFactsParsing::osName(system.osRelease));
    if (os.empty()) os = u"Linux";
    if (const auto kernel = value(system.kernelRelease); !kernel.empty()) os += u" (" + kernel + u")";
    // Goes over pointers so that the body can tell the session type from the desktop by address;
    // the renaming and the skipped "tty" apply to the session type alone.
    for (const auto* part : {&system.sessionType, &system.desktop}) {
        auto text = value(*part);
        if (text.empty()) continue;
        if (part == &system.sessionType) {
            // "x11" and "wayland" as people write them.
            if (text == u"x11")
                text = u"X11";
            else if (text == u"wayland")
                text = u"Wayland";
            else if (text == u"tty")
                continue;
        }
        // A desktop given as a list such as "A:B" reads "A/B", so that the report's own colons
        // stay the only ones in that line.
        std::ranges::replace(text, u':', u'/');
        os += u", " + text;
    }
    info.systemVersion = std::move(os);

    // The product from the firmware tables, the processor when they give nothing, else a plain word.
    const auto vendor = trim(std::string_view(system.productVendor).substr(0, system.productVendor.find('\0')));
    // Cut and trimmed before the placeholder test, which a trailing newline would otherwise
    // defeat.
    const auto product = trim(std::string_view(system.productName).substr(0, system.productName.find('\0')));
    std::string model;
    if (!product.empty() && !isPlaceholder(product)) {
        model = std::string(product);
        // The vendor goes in front unless the product already starts with it: "Acme" and "Book 5"
        // make "Acme Book 5", while "Acme Book" stays as it is. A vendor without a usable product
        // is not shown.
        if (!vendor.empty() && !isPlaceholder(vendor) && !product.starts_with(vendor))
            model = std::string(vendor) + " " + model;
    }
    const auto cpu = SystemFactsParsing::cpuModel(system.cpuInfo);
    // Must be worked out before the next line fills the model, or the processor would be named
    // twice, as model and as identifier.
    const bool modelIsCpu = model.empty() && !cpu.empty();
    if (model.empty()) model = cpu;
    info.macModel = model.empty() ? std::u16string(u"Компьютер") : value(model);

    // The processor and the memory stand where the model identifier would.
    std::u16string identifier;
    if (!modelIsCpu && !cpu.empty()) identifier = value(cpu);
    if (const auto kib = SystemFactsParsing::memTotalKiB(system.memInfo); kib && *kib > 0) {
        // Adding half a gibibyte before the shift rounds to nearest: 16316412 KiB gives 16. A
        // machine with 262144 KiB would give 0, which the max below raises to 1.
        const auto gib = (*kib + (1u << 19)) >> 20;  // rounded to whole gibibytes
        if (!identifier.empty()) identifier += u", ";
        identifier += utf16(std::to_string(std::max<std::uint64_t>(gib, 1))) + u" ГБ памяти";
    }
    // Also reached when the processor already serves as the model and the memory is not known.
    info.modelIdentifier = identifier.empty() ? std::u16string(u"неизвестно") : identifier;

    // The desktop checks no code signature: packages are vouched for by the distribution's archive.
    info.signature = u"в этой системе не применяется";
    // Left unset when empty, so that to_json omits the key.
    if (!build.copyright.empty()) info.copyright = value(build.copyright);
    return info;
}

std::u16string AppInfo::fullVersion() const {
    // Without a known build the version stands alone; otherwise it reads like "1.2 (345)".
    if (build.empty() || build == dash) return version;
    return version + u" (" + build + u")";
}

std::u16string AppInfo::report(std::u16string_view timeZone) const {
    std::u16string text = name + u" " + fullVersion();
    // The date line is left out when there is no build date. The fixed locale keeps the digits and
    // calendar independent of the user's settings; the time zone is the caller's choice.
    if (buildDate) text += u"\nСобрано: " + formatDate(*buildDate, u"y-MM-dd HH:mm", "en_US_POSIX", timeZone);
    text += u"\nСистема: " + systemVersion;
    text += u"\nКомпьютер: " + macModel + u", " + modelIdentifier;
    return text;
}

void to_json(Json& json, const AppInfo& info) {
    json = Json::object();
    json["name"] = utf8(info.name);
    json["version"] = utf8(info.version);
    json["build"] = utf8(info.build);
    // Left out rather than written as null, because appInfoFromJson accepts an absent date but
    // refuses one that is not a string.
    if (info.buildDate) json["buildDate"] = isoDateString(*info.buildDate);
    json["systemVersion"] = utf8(info.systemVersion);
    json["macModel"] = utf8(info.macModel);
    json["modelIdentifier"] = utf8(info.modelIdentifier);
    json["signature"] = utf8(info.signature);
    if (info.copyright) json["copyright"] = utf8(*info.copyright);
}

std::optional<AppInfo> appInfoFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    AppInfo info;
    // Pairs each key with the member it fills. A key added here becomes mandatory, and JSON stored
    // without it no longer reads.
    const std::pair<const char*, std::u16string*> required[] = {
        {"name", &info.name},          {"version", &info.version},
        {"build", &info.build},        {"systemVersion", &info.systemVersion},
        {"macModel", &info.macModel},  {"modelIdentifier", &info.modelIdentifier},
        {"signature", &info.signature}};
    for (const auto& [key, field] : required) {
        const auto it = json.find(key);
        if (it == json.end()) return std::nullopt;
        auto text = jsonText(*it);
        if (!text) return std::nullopt;
        *field = std::move(*text);
    }
    // Absence is fine for the two optional keys, but a value that is present and unreadable
    // rejects the whole object.
    if (const auto it = json.find("buildDate"); it != json.end()) {
        if (!it->is_string()) return std::nullopt;
        info.buildDate = parseIsoDate(it->get<std::string>());
        if (!info.buildDate) return std::nullopt;
    }
    if (const auto it = json.find("copyright"); it != json.end()) {
        info.copyright = jsonText(*it);
        if (!info.copyright) return std::nullopt;
    }
    return info;
}

}  // namespace tekstush
