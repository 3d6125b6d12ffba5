#pragma once
// The suggestion bar's row: each suggestion with the key cap that accepts it, divided by hairlines, a
// click accepting it and a right click opening its menu (stop suggesting, forget, settings). It never
// takes the focus.

#include "Core/Suggestions/SuggestionText.h"

#include <QAbstractButton>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QHBoxLayout;
class QMenu;

namespace tekstush {

class SuggestionBarView : public QWidget {
public:
    struct Item {
        Suggestion suggestion;
        bool canForget = false;
        bool operator==(const Item&) const = default;
    };
    struct Actions {
        std::function<void(std::size_t)> accept, block, forget;
        std::function<void()> openSettings;
    };
    enum class MenuAction { block, forget, openSettings };
    struct MenuEntry {
        QString text;  // empty for the divider
        std::optional<MenuAction> action;
        bool operator==(const MenuEntry&) const = default;
    };

    explicit SuggestionBarView(QWidget* parent = nullptr);

    void setContent(std::vector<Item> items, Actions actions);
    const std::vector<Item>& items() const { return items_; }
    QSize sizeHint() const override;

    // The key that accepts the item at the index, spoken and on its cap.
    static QString keyName(std::size_t index);
    static QString keyCap(std::size_t index);
    // The typed part and the remainder as the row shows them.
    static QString shownTyped(std::u16string_view typed);
    static QString shownRemainder(std::u16string_view remainder);
    static std::vector<MenuEntry> menuEntries(const Item& item);
    // The item's menu, its entries calling the actions; owned by the caller.
    QMenu* makeMenu(std::size_t index);

    // The item buttons and the dividers between them, in order.
    std::vector<QAbstractButton*> buttons() const;
    int dividerCount() const { return dividers_; }

private:
    class Variant;

    std::vector<Item> items_;
    Actions actions_;
    QHBoxLayout* row_;
    int dividers_ = 0;
};

}  // namespace tekstush
