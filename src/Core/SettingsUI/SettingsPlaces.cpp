#include "Core/SettingsUI/SettingsPlaces.h"

namespace tekstush {

namespace SettingsTabs {

std::string_view rawValue(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return "general";
        case SettingsTab::clipboard:
            return "clipboard";
        case SettingsTab::screenText:
            return "screenText";
        case SettingsTab::panel:
            return "panel";
        case SettingsTab::layout:
            return "layout";
        case SettingsTab::trackpad:
            return "trackpad";
        case SettingsTab::exclusions:
            return "exclusions";
    }
    return {};
}

std::optional<SettingsTab> fromRawValue(std::string_view raw) {
    for (SettingsTab tab : allSettingsTabs)
        if (rawValue(tab) == raw) return tab;
    return std::nullopt;
}

std::u16string_view title(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return u"Текстуш";
        case SettingsTab::clipboard:
            return u"Буфер";
        case SettingsTab::screenText:
            return u"Текст с экрана";
        case SettingsTab::panel:
            return u"Панель";
        case SettingsTab::layout:
            return u"Набор";
        case SettingsTab::trackpad:
            return u"Трекпад";
        case SettingsTab::exclusions:
            return u"Исключения";
    }
    return {};
}

std::optional<std::u16string_view> summary(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return std::nullopt;
        case SettingsTab::clipboard:
            return u"Автокопирование выделенного текста, горячие клавиши вставки и истории, вставка мышью и "
                   u"трекпадом, история буфера.";
        case SettingsTab::screenText:
            return u"Текст с картинок, видео и интерфейсов, где он не выделяется. Экран застывает под затемнением: "
                   u"протяните рамку или щёлкните по окну — распознанный текст или содержимое QR-кода окажется в "
                   u"буфере и истории, а если включена панель, над областью появится панель действий. Снимок нигде "
                   u"не сохраняется: текст распознаётся прямо на компьютере.";
        case SettingsTab::panel:
            return u"Кнопки над выделенным текстом: копирование, поиск, перевод, проверка правописания, типограф и "
                   u"свои команды.";
        case SettingsTab::layout:
            return u"Исправление раскладки и опечаток прямо при наборе текста, свои заготовки и шаблоны, закрытие "
                   u"скобок и кавычек, подсказки слов и фраз.";
        case SettingsTab::trackpad:
            return u"Щелчок одним пальцем в углу или в середине края трекпада и нажатие тремя пальцами выполняют моё "
                   u"действие, нажимают клавишу или запускают команду.";
        case SettingsTab::exclusions:
            return u"Приложения и содержимое, которые я не копирую и не сохраняю в истории.";
    }
    return std::nullopt;
}

std::optional<std::string_view> symbol(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return std::nullopt;
        case SettingsTab::clipboard:
            return "doc.on.clipboard.fill";
        case SettingsTab::screenText:
            return "text.viewfinder";
        case SettingsTab::panel:
            return "ellipsis.rectangle.fill";
        case SettingsTab::layout:
            return "keyboard.fill";
        case SettingsTab::trackpad:
            return "rectangle.and.hand.point.up.left.fill";
        case SettingsTab::exclusions:
            return "hand.raised.fill";
    }
    return std::nullopt;
}

SettingsColor color(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return SettingsColor::blue;
        case SettingsTab::clipboard:
            return SettingsColor::orange;
        case SettingsTab::screenText:
            return SettingsColor::cyan;
        case SettingsTab::panel:
            return SettingsColor::indigo;
        case SettingsTab::layout:
            return SettingsColor::green;
        case SettingsTab::trackpad:
            return SettingsColor::teal;
        case SettingsTab::exclusions:
            return SettingsColor::red;
    }
    return SettingsColor::gray;
}

const std::vector<std::vector<SettingsTab>>& sidebarGroups() {
    static const std::vector<std::vector<SettingsTab>> groups{
        {SettingsTab::general},
        {SettingsTab::clipboard, SettingsTab::screenText, SettingsTab::panel, SettingsTab::layout,
         SettingsTab::trackpad},
        {SettingsTab::exclusions},
    };
    return groups;
}

}  // namespace SettingsTabs

namespace SettingsSubpages {

namespace {

struct Entry {
    std::string_view rawValue;
    SettingsTab tab;
    std::u16string_view title;
    std::string_view symbol;
    SettingsColor color;
};

const Entry& entry(SettingsSubpage subpage) {
    static const Entry entries[] = {
        {"history", SettingsTab::clipboard, u"История буфера", "clock.arrow.circlepath", SettingsColor::purple},
        {"panelButtons", SettingsTab::panel, u"Кнопки", "square.grid.2x2.fill", SettingsColor::blue},
        {"panelApps", SettingsTab::panel, u"Приложения без панели", "eye.slash.fill", SettingsColor::gray},
        {"layoutSwitch", SettingsTab::layout, u"Исправление раскладки", "globe", SettingsColor::blue},
        {"autocorrect", SettingsTab::layout, u"Автоисправление", "textformat.abc.dottedunderline",
         SettingsColor::green},
        {"autoPairs", SettingsTab::layout, u"Скобки и кавычки", "parentheses", SettingsColor::purple},
        {"suggestions", SettingsTab::layout, u"Подсказки", "text.badge.plus", SettingsColor::teal},
        {"cannedTexts", SettingsTab::layout, u"Заготовки", "text.quote", SettingsColor::orange},
    };
    return entries[static_cast<int>(subpage)];
}

}  // namespace

std::string_view rawValue(SettingsSubpage subpage) {
    return entry(subpage).rawValue;
}
SettingsTab tab(SettingsSubpage subpage) {
    return entry(subpage).tab;
}
std::u16string_view title(SettingsSubpage subpage) {
    return entry(subpage).title;
}
std::string_view symbol(SettingsSubpage subpage) {
    return entry(subpage).symbol;
}
SettingsColor color(SettingsSubpage subpage) {
    return entry(subpage).color;
}

}  // namespace SettingsSubpages

std::u16string_view title(const SettingsLocation& location) {
    return location.subpage ? SettingsSubpages::title(*location.subpage) : SettingsTabs::title(location.tab);
}

}  // namespace tekstush
