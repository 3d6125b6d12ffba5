#pragma once
// The plain value the selection popup is drawn from, and the records of its detail pane.

#include "Core/Autocorrect/WordExceptions.h"
#include "Core/Clipboard/PasteTransform.h"
#include "Core/Foundation/Geometry.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Time.h"
#include "Core/Foundation/Uuid.h"
#include "Core/Panel/DictionaryEntry.h"
#include "Core/Panel/Values/TranslationPair.h"
#include "Core/Popup/Animation.h"
#include "Core/Popup/PopupItem.h"
#include "Core/RichText/RichText.h"
#include "Core/Text/TextCorrection.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tekstush {

struct PanelTranslation {
    struct Done {
        RichText text;
        bool operator==(const Done&) const = default;
    };
    struct Failed {
        std::u16string message;
        bool operator==(const Failed&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    struct Translating {
        bool operator==(const Translating&) const = default;
    };
    struct NeedsDownload {
        bool operator==(const NeedsDownload&) const = default;
    };
    using Phase = std::variant<Done, Failed, Checking, Translating, NeedsDownload>;

    UUID id;
    RichText source;
    std::optional<TranslationPair> pair;
    Phase phase = Checking{};
    bool operator==(const PanelTranslation&) const = default;
};

struct PanelSpelling {
    struct Done {
        TextCorrection correction;
        bool operator==(const Done&) const = default;
    };
    struct Failed {
        std::u16string message;
        bool operator==(const Failed&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    using Phase = std::variant<Done, Failed, Checking>;

    UUID id;
    Phase phase = Checking{};
    bool operator==(const PanelSpelling&) const = default;
};

struct PanelTypography {
    struct Done {
        TextCorrection correction;
        bool operator==(const Done&) const = default;
    };
    struct Working {
        bool operator==(const Working&) const = default;
    };
    using Phase = std::variant<Done, Working>;

    UUID id;
    Phase phase = Working{};
    bool operator==(const PanelTypography&) const = default;
};

// A command's output as the pane shows it.
struct CommandOutput {
    static constexpr std::size_t displayLimit = 10'000;  // user-perceived characters

    std::u16string text;
    std::u16string displayedText;
    bool isTruncated = false;
    bool isCode = false;

    CommandOutput() = default;
    explicit CommandOutput(std::u16string whole);
    bool operator==(const CommandOutput&) const = default;
};

struct PanelCommand {
    struct Done {
        CommandOutput output;
        bool operator==(const Done&) const = default;
    };
    struct Failed {
        std::u16string message;
        bool operator==(const Failed&) const = default;
    };
    struct Running {
        bool operator==(const Running&) const = default;
    };
    using Phase = std::variant<Done, Failed, Running>;
    enum class Use { copy, replace };

    UUID id;
    UUID action;  // the custom action that runs
    std::u16string title;
    Date startedAt;
    Phase phase = Running{};

    // The running time shown while the command runs: nothing under a second, "7 с", "2 мин 5 с".
    static std::optional<std::u16string> elapsedText(double seconds);
    bool operator==(const PanelCommand&) const = default;
};

// A transform the pane offers, with what it makes of the selection.
struct TransformOption {
    PasteTransform transform;
    std::u16string result;
    bool operator==(const TransformOption&) const = default;
};

// The word menu: the selection's statistics and, for one word, its two exception switches.
struct PanelMenu {
    struct Item {
        WordException exception = WordException::layout;
        std::u16string word;
        bool isIgnored = false;  // the word is on that exception list now

        // The row's tooltip.
        std::u16string help() const;
        bool operator==(const Item&) const = default;
    };

    std::optional<std::u16string> stats;
    std::optional<std::u16string> header;
    std::vector<Item> items;  // at most one of each exception
    bool operator==(const PanelMenu&) const = default;
};

struct PanelDefinition {
    struct Found {
        DictionaryEntry entry;
        bool operator==(const Found&) const = default;
    };
    struct LookingUp {
        bool operator==(const LookingUp&) const = default;
    };
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    using Phase = std::variant<Found, LookingUp, NotFound>;

    UUID id;
    std::u16string term;
    Phase phase = LookingUp{};
    bool operator==(const PanelDefinition&) const = default;
};

// The pane under or over the button row.
struct PopupDetail {
    std::variant<PanelTranslation, PanelSpelling, PanelTypography, PanelCommand, std::vector<TransformOption>,
                 PanelMenu, PanelDefinition>
        pane;

    // The button the pane belongs to; pressing it again closes the pane.
    PopupActionID action() const;
    // Changes exactly when the pane's size can change.
    std::string sizingKey() const;
    bool operator==(const PopupDetail&) const = default;
};

struct PopupState {
    std::vector<PopupItem> items;
    bool isEditable = false;
    std::optional<PopupDetail> detail;
    bool detailAbove = true;
    std::optional<double> detailWidth;   // none: 320
    std::optional<double> detailHeight;  // including the one-point divider; none: the natural height
    double expansion = 1;                // 0 = the badge, 1 = the full row
    PopupIcon icon;
    double copyMark = 0;  // how far the badge shows its winking face

    // Whether the button with `id` owns the open pane.
    bool isActive(const PopupActionID& id) const { return detail && detail->action() == id; }
};

// What the popup view reports; every callback runs on the main thread and may be unset.
struct PopupHandlers {
    std::function<void(const PopupActionID&)> action;
    std::function<void(const TransformOption&)> transform;
    std::function<void(const UUID& pane)> applyTranslation;
    std::function<void()> openTranslationInBrowser;
    std::function<void()> openDefinitionInDictionary;
    std::function<void(const TranslationPair&)> downloadTranslation;
    std::function<void(const UUID& pane, int issue)> cycleCorrection;
    std::function<void(const UUID& pane)> applyCorrection;
    std::function<void(const UUID& pane, PanelCommand::Use)> useCommandOutput;
    std::function<void(const PanelMenu::Item&)> menuItem;
    // A link carried by the selection's own text, clicked in a pane.
    std::function<void(const std::string& url)> openLink;
    // The button's frame in the view's coordinates.
    std::function<void(const std::string& id, const std::u16string& text, const Rect& frame)> showTooltip;
    std::function<void(const std::string& id)> hideTooltip;
    std::function<void()> expand;
};

}  // namespace tekstush
