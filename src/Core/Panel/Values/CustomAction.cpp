/*
 * Turns the user's commands into JSON and back, and holds the icon choices. `encodeList` writes
 * each command through `json`, and `decodeList` reads each element through `fromJson`, skipping
 * those it rejects. Both directions use the same name tables for kind and output, so a name that
 * is written can be read again. Reading is strict about identity and kind, lenient about output.
 */
#include "Core/Panel/Values/CustomAction.h"

#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"

namespace tekstush {
namespace {

using Member = JsonMember;

// Tells a missing member from one of another type. `fromJson` passes one buffer for all its calls,
// so it uses the text only after `Member::text` and before the next call.
Member member(const Json& object, const char* key, std::string& text) {
    return jsonTextMember(object, key, text);
}

}  // namespace

// The old name is checked by hand because the name table lacks it. It is never written back: a
// command read with "replace" is saved as "panel".
std::optional<CustomAction::Output> customActionOutput(std::string_view rawValue) {
    if (rawValue == "replace") return CustomAction::Output::panel;
    return customActionOutputNames.from(rawValue);
}

// A title that is empty after trimming counts as missing. The stored title itself keeps its
// spaces, and `json` writes it untrimmed.
std::u16string CustomAction::displayTitle() const {
    auto trimmedTitle = trimmed(title);
    if (!trimmedTitle.empty()) return std::u16string(trimmedTitle);
    return kind == Kind::shellScript ? u"Выполнить команду" : u"Открыть адрес";
}

// Members are written in the order they are assigned here. Title and template are UTF-16 in memory
// and UTF-8 in the JSON; the icon name goes out as it is.
OrderedJson CustomAction::json() const {
    OrderedJson out;
    out["id"] = id.string();
    out["title"] = utf8(title);
    out["systemImage"] = systemImage;
    out["kind"] = customActionKindNames.name(kind);
    out["template"] = utf8(templateText);
    out["output"] = customActionOutputNames.name(output);
    return out;
}

// One bad required member rejects the whole command. The kind has to be read before the icon,
// whose default depends on it.
std::optional<CustomAction> CustomAction::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    CustomAction action;
    std::string text;

    // Missing and wrongly typed are treated alike here, since a command without an identifier
    // cannot be kept.
    if (member(json, "id", text) != Member::text) return std::nullopt;
    auto id = UUID::parse(text);
    if (!id) return std::nullopt;
    action.id = *id;

    if (member(json, "kind", text) != Member::text) return std::nullopt;
    auto kind = customActionKindNames.from(text);
    // A kind that the name table does not know rejects the command too, rather than passing for
    // one of the known kinds.
    if (!kind) return std::nullopt;
    action.kind = *kind;

    switch (member(json, "title", text)) {
        // The title stays empty, and `displayTitle` then supplies a name for the kind.
        case Member::absent:
            break;
        case Member::wrongType:
            return std::nullopt;
        case Member::text:
            action.title = utf16(text);
    }
    switch (member(json, "systemImage", text)) {
        // Only a missing member gets the default icon; an empty string that is present is taken as
        // written.
        case Member::absent:
            action.systemImage = action.kind == Kind::shellScript ? "terminal" : "globe";
            break;
        case Member::wrongType:
            return std::nullopt;
        case Member::text:
            action.systemImage = text;
    }
    switch (member(json, "template", text)) {
        // A command without a template is still read, with an empty one.
        case Member::absent:
            break;
        case Member::wrongType:
            return std::nullopt;
        case Member::text:
            action.templateText = utf16(text);
    }
    // Anything unreadable leaves this value in place: a missing member, the number 5 or an unknown
    // name gives `copy`, while "none" gives `none`.
    action.output = Output::copy;
    if (member(json, "output", text) == Member::text)
        if (auto output = customActionOutput(text)) action.output = *output;
    return action;
}

// Keeps the order of the elements that read: of three where the second has no "id", the first and
// third remain. Malformed data gives the same empty list as a stored "[]", so the caller cannot
// tell them apart.
std::vector<CustomAction> CustomAction::decodeList(std::string_view data) {
    std::vector<CustomAction> actions;
    auto json = parseJson(data);
    if (!json || !json->is_array()) return actions;
    for (const auto& element : *json)
        if (auto action = fromJson(element)) actions.push_back(std::move(*action));
    return actions;
}

std::string CustomAction::encodeList(const std::vector<CustomAction>& actions) {
    // Made an array from the start, so that an empty list is written as "[]" and not as "null",
    // which `decodeList` would not take for an array.
    OrderedJson list = OrderedJson::array();
    for (const auto& action : actions) list.push_back(action.json());
    // Compact, on one line, with non-ASCII text left as UTF-8. The `replace` handler puts a
    // replacement character for invalid UTF-8, where the default would throw; the icon name is a
    // plain byte string that may hold such bytes.
    return list.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// Built on the first call and shared from then on. The titles and symbols are views of string
// literals, so copies of them stay valid for the whole run. The defaults of `fromJson`, "globe"
// and "terminal", are both among the choices.
const std::vector<CustomAction::SymbolGroup>& CustomAction::symbolGroups() {
    static const std::vector<SymbolGroup> groups{
        {u"Поиск и веб",
         {"globe", "globe.europe.africa", "magnifyingglass", "text.magnifyingglass", "doc.text.magnifyingglass", "link",
          "safari", "network", "cloud", "arrow.up.right.square", "arrow.down.circle", "wifi",
          "antenna.radiowaves.left.and.right", "bookmark", "translate", "character.bubble"}},
        {u"Текст",
         {"textformat",
          "textformat.abc",
          "textformat.size",
          "textformat.alt",
          "character",
          "character.cursor.ibeam",
          "text.alignleft",
          "text.justify",
          "text.quote",
          "list.bullet",
          "list.number",
          "list.bullet.indent",
          "quote.bubble",
          "text.bubble",
          "bubble.left.and.bubble.right",
          "book",
          "book.closed",
          "character.book.closed",
          "text.book.closed",
          "abc"}},
        {u"Код",
         {"terminal",
          "apple.terminal",
          "chevron.left.forwardslash.chevron.right",
          "curlybraces",
          "curlybraces.square",
          "function",
          "number",
          "cpu",
          "memorychip",
          "server.rack",
          "externaldrive",
          "ladybug",
          "hammer",
          "wrench.and.screwdriver",
          "gearshape",
          "gearshape.2",
          "slider.horizontal.3",
          "command",
          "shield",
          "lock",
          "lock.open",
          "key",
          "key.horizontal"}},
        {u"Документы",
         {"doc",
          "doc.text",
          "doc.plaintext",
          "doc.richtext",
          "doc.on.doc",
          "doc.on.clipboard",
          "doc.badge.plus",
          "note.text",
          "square.and.pencil",
          "pencil",
          "pencil.and.outline",
          "highlighter",
          "paperclip",
          "tray",
          "tray.full",
          "folder",
          "archivebox",
          "trash",
          "printer",
          "list.clipboard",
          "text.append"}},
        {u"Связь",
         {"envelope", "paperplane", "message", "phone", "video", "person", "person.2", "at", "bell", "calendar",
          "clock", "alarm", "timer", "hourglass"}},
        {u"Медиа",
         {"photo", "photo.on.rectangle", "camera", "play.rectangle", "music.note", "waveform", "mic", "speaker.wave.2",
          "film", "qrcode", "barcode", "eye"}},
        {u"Данные",
         {"chart.bar", "chart.pie", "chart.line.uptrend.xyaxis", "tablecells", "square.grid.2x2", "cart", "creditcard",
          "banknote", "dollarsign.circle", "percent", "sum", "plusminus", "ruler", "scalemass"}},
        {u"Места", {"map", "mappin", "location", "airplane", "car", "house", "building.2"}},
        {u"Знаки",
         {"tag",
          "flag",
          "star",
          "heart",
          "bolt",
          "flame",
          "sparkles",
          "wand.and.stars",
          "lightbulb",
          "crown",
          "paintbrush",
          "paintpalette",
          "eyedropper",
          "scissors",
          "arrow.triangle.2.circlepath",
          "arrow.2.squarepath",
          "arrow.uturn.backward",
          "checkmark.circle",
          "xmark.circle",
          "exclamationmark.triangle",
          "questionmark.circle",
          "info.circle",
          "plus.circle",
          "minus.circle",
          "ellipsis.circle",
          "circle.hexagongrid",
          "leaf",
          "moon",
          "sun.max",
          "puzzlepiece",
          "gift",
          "cube",
          "shippingbox",
          "target",
          "dice"}},
    };
    return groups;
}

}  // namespace tekstush
