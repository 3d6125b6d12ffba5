/*
 * Derives what the popup shows from its plain state: the displayed part of a command's output, its
 * running time, menu tooltips, and the button and sizing key of the open pane. The pane is a
 * variant, so both of the latter visit it with one handler per alternative, and a new kind of pane
 * doesn't compile until each visit handles it. The sizing key joins the pane's kind, its id and a
 * word for its phase.
 */
#include "Core/Popup/PopupState.h"

#include "Core/Clipboard/CodeDetection.h"
#include "Core/Foundation/Text.h"

#include <cmath>

namespace tekstush {

CommandOutput::CommandOutput(std::u16string whole) : text(std::move(whole)) {
    // The size counts UTF-16 units and a character takes at least one, so a text within the limit
    // in units needs no search for character boundaries.
    displayedText = text.size() <= displayLimit ? text : std::u16string(graphemePrefix(text, displayLimit));
    // Being over the limit in units doesn't prove a cut: 6,000 emoji of two units each make 12,000
    // units, yet all of them fit.
    isTruncated = displayedText.size() < text.size();
    // Detection looks only at the displayed part, so text past the cut has no say; blank output is
    // never code.
    const auto core = trimmed(displayedText);
    isCode = !core.empty() && CodeDetection::looksLikeCode(core);
}

std::optional<std::u16string> PanelCommand::elapsedText(double seconds) {
    // Negative times count as zero. 59.9 gives 59 seconds, 125 gives 2 minutes 5 seconds, and as
    // there is no hour unit, 3600 gives 60 minutes 0 seconds.
    const auto whole = static_cast<long long>(std::floor(std::max(seconds, 0.0)));
    if (whole < 1) return std::nullopt;
    if (whole < 60) return utf16(std::to_string(whole)) + u" с";
    return utf16(std::to_string(whole / 60)) + u" мин " + utf16(std::to_string(whole % 60)) + u" с";
}

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Clang 16 deduces no template arguments for aggregates without a guide.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Overload resolution prefers this non-template function for translations. The template below
// would call both a finished translation and a needed download "busy", as neither has the fields
// it looks for.
std::string word(const PanelTranslation::Phase& phase) {
    return std::visit(Overloaded{
                          [](const PanelTranslation::Done&) { return "done"; },
                          [](const PanelTranslation::Failed&) { return "failed"; },
                          [](const PanelTranslation::NeedsDownload&) { return "download"; },
                          [](const auto&) { return "busy"; },
                      },
                      phase);
}

template <class Phase>
std::string word(const Phase& phase) {
    return std::visit(
        Overloaded{
            [](const auto& p) -> std::string {
                // Phases are told apart by their fields, so a new phase struct without any of
                // these three counts as busy.
                if constexpr (
                    requires { p.correction; } || requires { p.output; })
                    return "done";
                else if constexpr (requires { p.message; })
                    return "failed";
                else
                    return "busy";
            },
        },
        phase);
}

}  // namespace

std::u16string PanelMenu::Item::help() const {
    if (isIgnored) return u"Убрать «" + word + u"» из исключений: слово снова будет исправляться";
    return u"Добавить «" + word + u"» в исключения: это исправление больше не тронет слово";
}

PopupActionID PopupDetail::action() const {
    return std::visit(
        Overloaded{
            [](const PanelTranslation&) { return PopupActionID::builtIn(TextAction::translate); },
            [](const PanelSpelling&) { return PopupActionID::builtIn(TextAction::spellcheck); },
            [](const PanelTypography&) { return PopupActionID::builtIn(TextAction::typography); },
            [](const PanelCommand& c) { return PopupActionID::custom(c.action); },
            [](const std::vector<TransformOption>&) { return PopupActionID::builtIn(TextAction::transform); },
            [](const PanelMenu&) { return PopupActionID::builtIn(TextAction::more); },
            [](const PanelDefinition&) { return PopupActionID::builtIn(TextAction::define); },
        },
        pane);
}

// Moving between two phases with the same word, such as from checking to translating, leaves the
// key alone, while a new id changes it. Transforms and the menu have no id, so their keys are
// constant.
std::string PopupDetail::sizingKey() const {
    return std::visit(
        Overloaded{
            [](const PanelTranslation& p) { return "translation " + p.id.string() + " " + word(p.phase); },
            [](const PanelSpelling& p) { return "spelling " + p.id.string() + " " + word(p.phase); },
            [](const PanelTypography& p) { return "typography " + p.id.string() + " " + word(p.phase); },
            [](const PanelCommand& p) { return "command " + p.id.string() + " " + word(p.phase); },
            [](const std::vector<TransformOption>&) { return std::string("transforms"); },
            [](const PanelMenu&) { return std::string("menu"); },
            [](const PanelDefinition& p) {
                const char* phase = std::holds_alternative<PanelDefinition::Found>(p.phase)      ? "found"
                                    : std::holds_alternative<PanelDefinition::NotFound>(p.phase) ? "none"
                                                                                                 : "busy";
                return "definition " + p.id.string() + " " + phase;
            },
        },
        pane);
}

}  // namespace tekstush
