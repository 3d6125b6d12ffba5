/*
 * Checks how the state of a language model download becomes one settings row: title, subtitle,
 * progress bar and the control beside them. Every test calls LanguageModelRow::content with a
 * status, a manifest and four flags and compares the returned fields, so no download or store is
 * involved. The first test covers the statuses with a table; the others cover a disabled button,
 * odd byte counts and a manifest without sizes.
 */
#include "Core/SettingsUI/LanguageModelRow.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Status = LanguageModelStore::Status;
using Kind = Status::Kind;
using LanguageModelRow::Accessory;

// The first size is the download and the second the space on disk. The texts count in millions of
// bytes: 252'400'000 reads "252 МБ" and 734'003'200 reads "734 МБ".
const LanguageModelArchive manifest{"https://m.example/lm.zip", 252'400'000, 734'003'200, std::string(64, 'a'), "r"};

TEST(LanguageModelRow, TitlesSubtitlesAndControlsFollowTheStatus) {
    // A few rows fix less obvious rules. Zero bytes received still read as "1 МБ". A status made
    // with found puts its message before the usual subtitle. A model shipped with the program gets
    // no control even when confirms is true, so its removal is not offered.
    const struct {
        const char* name;
        Status status;
        // These go to content in this order, with the manifest between bundled and canDownload.
        // For a missing model, explains adds the sentence on what it is good for; for an installed
        // one, confirms swaps the remove button for the confirmation.
        bool bundled, canDownload, explains, confirms;
        std::u16string title;
        // nullopt means the row has no second line at all, as while installing.
        std::optional<std::u16string> subtitle;
        Accessory accessory;
    } cases[] = {
        {"downloading, first bytes", Status::downloading(0, 252'400'000), false, false, true, false,
         u"Скачиваю нейросеть…", u"1 МБ из 252 МБ. Можно закрыть окно — я докачаю сам", Accessory::cancel},
        {"failed", Status::failed("Сайт перестал отвечать. «Повторить» продолжит с того же места"), false, true, true,
         false, u"Не получилось скачать нейросеть", u"Сайт перестал отвечать. «Повторить» продолжит с того же места",
         Accessory::retry},
        {"missing, explained", Status::of(Kind::missing), false, true, true, false, u"Нейросеть не скачана",
         u"С ней подсказки угадывают слово по смыслу и дописывают фразы, а опечатки, «ё» и запятые исправляются по "
         u"смыслу предложения. Скачать 252 МБ, на диске займёт 734 МБ; работает без интернета",
         Accessory::download},
        {"missing", Status::of(Kind::missing), false, true, false, false, u"Нейросеть не скачана",
         u"Скачать 252 МБ, на диске займёт 734 МБ; работает без интернета", Accessory::download},
        {"unavailable", Status::of(Kind::unavailable), false, false, true, false, u"Нейросеть не установлена",
         u"Скопируйте папку нейросети в ~/.local/share/Tekstush/LanguageModel или задайте адрес архива ключом "
         u"languageModelURL в ~/.config/Tekstush/preferences.json",
         Accessory::none},
        {"unavailable, another model found", Status::found(Kind::unavailable, "В папке «/m» неполная нейросеть"), false,
         false, true, false, u"Нейросеть не установлена",
         u"В папке «/m» неполная нейросеть. Скопируйте папку нейросети в ~/.local/share/Tekstush/LanguageModel или "
         u"задайте адрес архива ключом languageModelURL в ~/.config/Tekstush/preferences.json",
         Accessory::none},
        {"missing, another model found", Status::found(Kind::missing, "В папке «/m» неполная нейросеть"), false, true,
         false, false, u"Нейросеть не скачана",
         u"В папке «/m» неполная нейросеть. Скачать 252 МБ, на диске займёт 734 МБ; работает без интернета",
         Accessory::download},
        {"installing", Status::of(Kind::installing), false, false, true, false, u"Проверяю и распаковываю…",
         std::nullopt, Accessory::spinner},
        {"installed", Status::of(Kind::installed), false, false, true, false, u"Нейросеть на месте",
         u"Работает прямо на компьютере, без интернета. Занимает 734 МБ на диске.", Accessory::remove},
        {"installed, confirming", Status::of(Kind::installed), false, false, true, true, u"Нейросеть на месте",
         u"Работает прямо на компьютере, без интернета. Занимает 734 МБ на диске.", Accessory::confirmRemoval},
        {"shipped with the program", Status::of(Kind::installed), true, false, true, true, u"Нейросеть на месте",
         u"Собрана в приложение", Accessory::none},
    };
    for (const auto& c : cases) {
        const auto content =
            LanguageModelRow::content(c.status, c.bundled, manifest, c.canDownload, c.explains, c.confirms);
        EXPECT_EQ(content.title, c.title) << c.name;
        EXPECT_EQ(content.subtitle, c.subtitle) << c.name;
        EXPECT_EQ(content.accessory, c.accessory) << c.name;
        // A bar is present exactly while downloading; any other status must leave progress empty.
        EXPECT_EQ(content.progress.has_value(), c.status.kind == Kind::downloading) << c.name;
    }
    // "Скачать" and "Повторить" wait for the store.
    EXPECT_FALSE(
        LanguageModelRow::content(Status::of(Kind::missing), false, manifest, false, false, false).actionEnabled);
    // The button is still part of the row; with canDownload false it is only disabled.
    EXPECT_FALSE(LanguageModelRow::content(Status::failed("x"), false, manifest, false, false, false).actionEnabled);
}

TEST(LanguageModelRow, TheBarNeverOverflowsOrDividesByNothing) {
    const struct {
        Status status;
        // Received and total as the bar gets them. 300 of 200 is cut to 200 of 200, and a total of
        // 0 becomes 1, so the share is 0/1 and not 0/0.
        std::pair<double, double> bar;
    } cases[] = {
        {Status::downloading(50, 200), {50, 200}},
        {Status::downloading(300, 200), {200, 200}},
        {Status::downloading(0, 0), {0, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageModelRow::content(c.status, false, manifest, false, false, false).progress, c.bar)
            << c.status.received << "/" << c.status.total;
}

// A manifest that says nothing of its size gives no size to an installed model.
TEST(LanguageModelRow, AnInstalledModelOfAManifestWithoutSizesNamesNone) {
    // A changed copy, because the shared manifest is const and used by the other tests.
    LanguageModelArchive unnamed = manifest;
    unnamed.unpackedSize = 0;
    // With an unpacked size of 0 the whole sentence about disk space is dropped; "0 МБ" is not
    // shown.
    EXPECT_EQ(LanguageModelRow::content(Status::of(Kind::installed), false, unnamed, false, false, false).subtitle,
              u"Работает прямо на компьютере, без интернета.");
}

}  // namespace
}  // namespace tekstush
