#pragma once
// What the language-model row shows for the store's status: its title, subtitle, progress and the control at
// its end. Main thread only.

#include "Core/LanguageModel/Store/LanguageModelStore.h"
#include "Core/Welcome/WelcomeSteps.h"

#include <optional>
#include <string>

namespace tekstush {

namespace LanguageModelRow {

enum class Accessory { none, download, retry, cancel, spinner, remove, confirmRemoval };

struct Content {
    std::u16string title;
    std::optional<std::u16string> subtitle;
    // Value and total of the progress bar while downloading.
    std::optional<std::pair<double, double>> progress;
    Accessory accessory = Accessory::none;
    // Whether "Скачать" or "Повторить" can be pressed.
    bool actionEnabled = true;
    bool operator==(const Content&) const = default;
};

// The store's status as the pages and the welcome tour weigh it.
LanguageModelStatus status(LanguageModelStore::Status::Kind kind);

// `archive` is the shipped manifest, for the sizes; `canDownload` is the store's.
Content content(const LanguageModelStore::Status& status, bool isBundled,
                const std::optional<LanguageModelArchive>& archive, bool canDownload, bool explainsPurpose,
                bool confirmsRemoval);

}  // namespace LanguageModelRow

}  // namespace tekstush
