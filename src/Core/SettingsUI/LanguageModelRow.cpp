/*
 * Maps a status of the language-model store to the content of one settings row. content() takes
 * the title from the status shared with other pages, then fills in the subtitle, progress and end
 * control for that kind. Nothing is kept between calls, so the row has to be built again when the
 * status or a flag changes.
 */
#include "Core/SettingsUI/LanguageModelRow.h"

#include "Core/Foundation/Text.h"
#include "Core/SettingsUI/TypingPages.h"

#include <algorithm>

namespace tekstush::LanguageModelRow {

namespace {

std::u16string size(std::int64_t bytes) {
    return utf16(LanguageModelSize::text(bytes));
}

// What the model folder holds when it is not a usable model, as its own sentence.
std::u16string found(const LanguageModelStore::Status& status) {
    // Ends with a full stop and a space so that another sentence can follow; without a reason it
    // adds nothing.
    return status.reason.empty() ? std::u16string() : utf16(status.reason) + u". ";
}

}  // namespace

LanguageModelStatus status(LanguageModelStore::Status::Kind kind) {
    using Kind = LanguageModelStore::Status::Kind;
    switch (kind) {
        case Kind::downloading:
            return LanguageModelStatus::downloading;
        case Kind::failed:
            return LanguageModelStatus::failed;
        case Kind::unavailable:
            return LanguageModelStatus::unavailable;
        case Kind::missing:
            return LanguageModelStatus::missing;
        case Kind::installing:
            return LanguageModelStatus::installing;
        case Kind::installed:
            return LanguageModelStatus::installed;
    }
    // Reached only by a value outside the enumeration.
    return LanguageModelStatus::unavailable;
}

Content content(const LanguageModelStore::Status& status, bool isBundled,
                const std::optional<LanguageModelArchive>& archive, bool canDownload, bool explainsPurpose,
                bool confirmsRemoval) {
    using Kind = LanguageModelStore::Status::Kind;
    // Starts with no subtitle, no progress, no accessory and an enabled action; the cases set only
    // what differs.
    Content c;
    c.title = LanguageModelRows::title(LanguageModelRow::status(status.kind));
    switch (status.kind) {
        case Kind::downloading:
            c.subtitle = size(status.received) + u" из " + size(status.total) + u". Можно закрыть окно — я докачаю сам";
            // Keeps the bar within its range and the total above zero: 120 of 100 becomes 100 of
            // 100, and 5 of an unknown 0 becomes 0 of 1. The subtitle shows the raw sizes.
            c.progress = std::pair{static_cast<double>(std::min(status.received, status.total)),
                                   static_cast<double>(std::max<std::int64_t>(status.total, 1))};
            c.accessory = Accessory::cancel;
            break;
        case Kind::failed:
            c.subtitle = utf16(status.reason);
            c.accessory = Accessory::retry;
            // The button stays visible when the store cannot download, but cannot be pressed.
            c.actionEnabled = canDownload;
            break;
        case Kind::missing:
            // Without a manifest there are no sizes to quote, so the row has no subtitle but keeps
            // its button.
            if (archive) {
                std::u16string text = found(status);
                // The purpose takes the place of the sentence about the folder; the two are not
                // shown together.
                if (explainsPurpose)
                    text =
                        u"С ней подсказки угадывают слово по смыслу и дописывают фразы, а опечатки, «ё» и запятые "
                        u"исправляются по смыслу предложения. ";
                c.subtitle = text + u"Скачать " + size(archive->size) + u", на диске займёт " +
                             size(archive->unpackedSize) + u"; работает без интернета";
            }
            c.accessory = Accessory::download;
            c.actionEnabled = canDownload;
            break;
        case Kind::unavailable:
            // The download address is a preference the window does not show; the folder is the other way in.
            c.subtitle = found(status) +
                         u"Скопируйте папку нейросети в ~/.local/share/Tekstush/LanguageModel или задайте адрес "
                         u"архива ключом languageModelURL в ~/.config/Tekstush/preferences.json";
            break;
        case Kind::installing:
            c.accessory = Accessory::spinner;
            break;
        case Kind::installed:
            // A bundled model gets no accessory, so the row offers no way to remove it.
            if (isBundled) {
                c.subtitle = u"Собрана в приложение";
            } else {
                c.subtitle = u"Работает прямо на компьютере, без интернета.";
                // The size is left out when it is unknown. Appending relies on the subtitle
                // assigned just above.
                if (archive && archive->unpackedSize > 0)
                    *c.subtitle += u" Занимает " + size(archive->unpackedSize) + u" на диске.";
                // The same place holds the remove button or, once removal was asked for, its
                // confirmation.
                c.accessory = confirmsRemoval ? Accessory::confirmRemoval : Accessory::remove;
            }
            break;
    }
    return c;
}

}  // namespace tekstush::LanguageModelRow
