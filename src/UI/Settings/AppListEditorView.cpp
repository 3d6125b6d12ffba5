/*
 * Builds an editor for a stored list of application identifiers: a list of rows, and a toolbar
 * with an add menu, a remove button and a count. A shared Editor joins the widgets to an
 * AppListEditor model, which reads and writes the preference through two lambdas. Additions and
 * removals go to the model, and the widgets are redrawn when the preference is seen to change, so
 * the stored list is the source of what is shown. Selection travels from the view to the model and
 * is restored from there at a redraw. The list, the toolbar and the Editor's pointers must be in
 * place before the first rebuild.
 */
#include "UI/Settings/AppListEditorView.h"

#include "Core/Foundation/Text.h"
#include "Core/SettingsUI/AppListEditor.h"
#include "Platform/Applications.h"
#include "Platform/Workspace.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsPages.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// The identifier is kept in the item's data because the visible text may be the application's
// name, from which the identifier could not be recovered.
constexpr int bundleIDRole = Qt::UserRole;

// Scales the given font instead of using a fixed size, so captions keep their proportion to the
// interface font: 10 points become 8.5.
QFont caption(QFont font) {
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

// The text is forced to plain because QLabel otherwise guesses the format, and a name that looks
// like markup would be rendered as such. The colour goes into the WindowText role, the one a label
// draws its text with.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* made = new QLabel(text, parent);
    made->setTextFormat(Qt::PlainText);
    made->setFont(font);
    QPalette p = made->palette();
    p.setColor(QPalette::WindowText, color);
    made->setPalette(p);
    return made;
}

// An icon of an installed application: a theme's name or an image file; empty when neither draws.
QIcon applicationIcon(const InstalledApplication& application) {
    // A leading slash tells a file path from a theme name below. The result may be a null icon, so
    // callers test it and draw their own substitute.
    if (application.iconName.empty()) return {};
    const QString name = QString::fromStdString(application.iconName);
    return name.startsWith('/') ? QIcon(name) : QIcon::fromTheme(name);
}

// Draws the symbol centred in a square of `frame` points. The pixmap is allocated in device pixels
// but painted in points: with frame 24, size 18 and ratio 2 it holds 48 by 48 pixels, and the
// symbol starts at an inset of 3 points.
QPixmap symbolPixmap(std::string_view symbol, const QColor& color, int frame, int size, qreal ratio) {
    QPixmap pixmap(QSize(frame, frame) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const double inset = (frame - size) / 2.0;
    drawSymbol(painter, symbol, QRectF(inset, inset, size, size), color);
    return pixmap;
}

// One chosen application: its icon and name over its identifier, or the identifier over "Не установлено".
QWidget* appRow(const std::string& bundleID, const std::optional<InstalledApplication>& installed) {
    // Made without a parent: rebuild hands the row to the list with setItemWidget, which takes
    // ownership.
    auto* row = new QWidget;
    row->setObjectName("appRow");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 4, 10, 4);
    line->setSpacing(10);
    auto* icon = new QLabel(row);
    icon->setFixedSize(24, 24);
    const QIcon image = installed ? applicationIcon(*installed) : QIcon();
    // An application that is not installed and one whose icon cannot be found both arrive here
    // with a null image and get the dashed symbol, 18 points in the same 24-point frame, so the
    // texts of the rows stay aligned.
    if (!image.isNull())
        icon->setPixmap(image.pixmap(QSize(24, 24), row->devicePixelRatioF()));
    else
        icon->setPixmap(
            symbolPixmap("app.dashed", tertiaryTextColor(row->palette()), 24, 18, row->devicePixelRatioF()));
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    const QString id = QString::fromStdString(bundleID);
    // Without an installed entry there is no name to show, so the identifier moves up to the first
    // line and the second says that the application is missing.
    auto* first =
        label(installed ? qstring(installed->name) : id, row->font(), row->palette().color(QPalette::Text), row);
    first->setObjectName("appName");
    texts->addWidget(first);
    auto* second = installed ? label(id, caption(row->font()), secondaryTextColor(row->palette()), row)
                             : label(QStringLiteral("Не установлено"), caption(row->font()),
                                     tertiaryTextColor(row->palette()), row);
    second->setObjectName("appDetail");
    texts->addWidget(second);
    line->addLayout(texts, 1);
    return row;
}

// The placeholder drawn over the empty list.
class EmptyList final : public QWidget {
public:
    explicit EmptyList(QWidget* parent) : QWidget(parent) {
        setObjectName("appListEmpty");
        // The placeholder lies over the list, so mouse events have to pass through it to the
        // widget below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* column = new QVBoxLayout(this);
        column->setSpacing(6);
        // This stretch and the one at the end share the spare height and keep the symbol and texts
        // in the middle, whatever size the placeholder is given.
        column->addStretch(1);
        auto* symbol = new QLabel(this);
        symbol->setPixmap(
            symbolPixmap("hand.raised.slash", secondaryTextColor(palette()), 28, 28, devicePixelRatioF()));
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        column->addWidget(label(QStringLiteral("Нет приложений"), bold, palette().color(QPalette::WindowText), this), 0,
                          Qt::AlignHCenter);
        column->addWidget(label(QStringLiteral("Добавьте приложение кнопкой «+»"), caption(font()),
                                secondaryTextColor(palette()), this),
                          0, Qt::AlignHCenter);
        column->addStretch(1);
    }
};

// State shared by the callbacks of one editor. The widget pointers do not own anything: the
// widgets belong to their Qt parents, while the list view holds the Editor itself through
// keepAlive.
struct Editor {
    AppListEditor model;
    AppListServices services;
    QListWidget* list = nullptr;
    QWidget* empty = nullptr;
    QToolButton* remove = nullptr;
    QLabel* count = nullptr;
    // The lower bound of the list's height, taken from the caller; rebuild lets the list grow
    // beyond it.
    int leastHeight = 0;
    // True while rebuild changes items and their selection, so that the resulting signals are not
    // taken for the user's own choice.
    bool rebuilding = false;

    // Without a directory nothing counts as installed, and rows then show bare identifiers.
    std::optional<InstalledApplication> installed(const std::string& id) const {
        return services.directory ? services.directory->application(id) : std::nullopt;
    }

    // Recreates the rows from the model. The model's selection outlives the clearing of the list:
    // it is read row by row, and the identifiers that still have a row are written back, so one
    // that has left the list cannot stay selected.
    void rebuild() {
        // Clearing the list and selecting items can emit itemSelectionChanged. Without the flag,
        // selectionChanged would overwrite the model's selection with a half-built one before the
        // loop had read it.
        rebuilding = true;
        list->clear();
        const auto ids = model.shownBundleIDs([this](const std::string& id) { return installed(id).has_value(); });
        std::set<std::string> kept;
        for (const auto& id : ids) {
            auto* item = new QListWidgetItem(list);
            item->setData(bundleIDRole, QString::fromStdString(id));
            QWidget* row = appRow(id, installed(id));
            // A widget set on an item does not size that item, so the height is passed on by hand,
            // at least 40. The width is left at zero, as the rows take theirs from the list.
            item->setSizeHint(QSize(0, std::max(40, row->sizeHint().height())));
            list->setItemWidget(item, row);
            if (model.selection().contains(id)) {
                item->setSelected(true);
                kept.insert(id);
            }
        }
        model.setSelection(std::move(kept));
        // As tall as its rows, so that the page scrolls and the wheel never stops inside the list.
        int rows = 0;
        for (int i = 0; i < list->count(); ++i) rows += list->item(i)->sizeHint().height() + 2 * list->spacing();
        // With a least height of 120, rows of 40, no spacing and no frame, three rows give 120 and
        // four give 160. An empty list keeps 120, which leaves room for the placeholder.
        list->setFixedHeight(std::max(leastHeight, rows + 2 * list->frameWidth()));
        empty->setVisible(ids.empty());
        // Asked after setSelection, because the answer has to reflect the selection that survived
        // the rebuild.
        remove->setEnabled(model.canRemove());
        count->setText(qstring(AppListEditor::countTitle(std::int64_t(ids.size()))));
        rebuilding = false;
    }

    // Copies the view's selection into the model and refreshes the remove button. The rows stay as
    // they are, since the stored list has not changed.
    void selectionChanged() {
        if (rebuilding) return;
        std::set<std::string> selected;
        for (QListWidgetItem* item : list->selectedItems())
            selected.insert(item->data(bundleIDRole).toString().toStdString());
        model.setSelection(std::move(selected));
        remove->setEnabled(model.canRemove());
    }

    // Runs at each opening of the same menu, so the previous entries are cleared first. The
    // section of running applications and its separator appear when the model leaves something to
    // offer; the entry for the chooser is added in either case.
    void fillMenu(QMenu& menu, const std::shared_ptr<Editor>& self) {
        menu.clear();
        std::vector<RunningApplication> running;
        if (services.workspace)
            running = model.runningApps(services.workspace->runningApplications(),
                                        services.workspace->ownProcessIdentifier());
        if (!running.empty()) {
            menu.addSection(QStringLiteral("Запущенные приложения"));
            for (const auto& app : running) {
                QIcon icon;
                if (const auto entry = installed(app.bundleIdentifier)) icon = applicationIcon(*entry);
                if (icon.isNull()) {
                    // An empty 16-point picture holds the icon's place, so that this title lines
                    // up with those that have an icon.
                    QPixmap blank(16, 16);
                    blank.fill(Qt::transparent);
                    icon = QIcon(blank);
                }
                auto* action = menu.addAction(icon, qstring(AppListEditor::menuTitle(app)));
                // The identifier is copied because `running` ends with this call while the action
                // stays in the menu. The weak pointer keeps the action from prolonging the
                // Editor's life.
                QObject::connect(action, &QAction::triggered, list,
                                 [weak = std::weak_ptr(self), id = app.bundleIdentifier] {
                                     // No redraw is requested here: the change of the preference
                                     // reaches rebuild through the follow set up in
                                     // addAppListEditor.
                                     if (auto editor = weak.lock()) editor->model.add(id);
                                 });
            }
            menu.addSeparator();
        }
        auto* choose = menu.addAction(QStringLiteral("Выбрать из установленных программ…"));
        QObject::connect(choose, &QAction::triggered, list, [weak = std::weak_ptr(self)] {
            if (auto editor = weak.lock()) editor->choose();
        });
    }

    // The installed applications to pick from; several at once.
    void choose() {
        // The dialog outlives this call and deletes itself once closed, so it is allocated on the
        // heap and its result is handled in a signal rather than after a blocking call.
        auto* dialog = new QDialog(list->window());
        dialog->setObjectName("appChooser");
        dialog->setWindowTitle(QStringLiteral("Выбор программ"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->resize(420, 480);
        auto* column = new QVBoxLayout(dialog);
        auto* choices = new QListWidget(dialog);
        choices->setObjectName("appChoices");
        choices->setSelectionMode(QAbstractItemView::ExtendedSelection);
        choices->setIconSize(QSize(24, 24));
        // Without a directory the chooser still opens, with an empty list.
        if (services.directory)
            for (const auto& app : services.directory->installedApplications()) {
                auto* item = new QListWidgetItem(applicationIcon(app), qstring(app.name), choices);
                item->setData(bundleIDRole, QString::fromStdString(app.bundleIdentifier));
                item->setToolTip(QString::fromStdString(app.bundleIdentifier));
            }
        column->addWidget(choices);
        auto* buttons = new QDialogButtonBox(dialog);
        buttons->addButton(QStringLiteral("Добавить"), QDialogButtonBox::AcceptRole)->setDefault(true);
        buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        // A double click accepts the dialog as the button does, so the whole selection is added
        // and not just the row that was clicked.
        QObject::connect(choices, &QListWidget::itemDoubleClicked, dialog, &QDialog::accept);
        column->addWidget(buttons);
        // Cancelling does not come here. The list is the receiver, so the connection ends with it,
        // and with it the use of `this`. `choices` is still alive, because the dialog is deleted
        // after accepted has been emitted.
        QObject::connect(dialog, &QDialog::accepted, list, [this, choices] {
            std::vector<std::string> chosen;
            for (int i = 0; i < choices->count(); ++i)
                if (choices->item(i)->isSelected())
                    chosen.push_back(choices->item(i)->data(bundleIDRole).toString().toStdString());
            model.addChosen(chosen);
        });
        dialog->open();
    }
};

QToolButton* toolButton(const QString& text, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(26, 22);
    // Qt draws an arrow on a button that has a menu; removing it leaves the small button to its
    // sign alone.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    return button;
}

}  // namespace

// The pointer to member selects which preference is edited, so the same code serves different
// lists of AppSettings.
void addAppListEditor(SettingsSection& section, std::shared_ptr<AppSettings> settings,
                      Preference<std::vector<std::string>> AppSettings::*list, int height,
                      const AppListServices& services) {
    auto editor = std::make_shared<Editor>(Editor{
        .model = AppListEditor(
            {.get = [settings, list] { return ((*settings).*list).peek(); },
             .set = [settings, list](std::vector<std::string> ids) { ((*settings).*list).set(std::move(ids)); }}),
        .services = services});

    auto* view = new QListWidget;
    view->setObjectName("appList");
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setFrameShape(QFrame::NoFrame);
    // The height set by rebuild fits the rows, so there is nothing for the list to scroll itself.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->leastHeight = height;
    view->viewport()->setAutoFillBackground(false);
    view->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    editor->list = view;
    editor->empty = new EmptyList(view);
    // From here the view shares ownership of the Editor. The callbacks below that capture a raw
    // pointer depend on this once the local shared pointer is gone.
    keepAlive(view, editor);

    auto* toolbar = new QWidget;
    toolbar->setObjectName("appListToolbar");
    auto* line = new QHBoxLayout(toolbar);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto* add = toolButton(QStringLiteral("+"), QStringLiteral("Добавить приложение"), toolbar);
    add->setObjectName("appListAdd");
    add->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(add);
    menu->setObjectName("appListMenu");
    add->setMenu(menu);
    // The menu is filled as it opens, with the applications running then.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, weak = std::weak_ptr(editor)] {
        if (auto e = weak.lock()) e->fillMenu(*menu, e);
    });
    line->addWidget(add);
    auto* divider = new QFrame(toolbar);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(16);
    line->addWidget(divider);
    editor->remove = toolButton(QStringLiteral("−"), QStringLiteral("Удалить выбранные"), toolbar);
    editor->remove->setObjectName("appListRemove");
    line->addWidget(editor->remove);
    line->addStretch(1);
    editor->count = label(QString(), caption(toolbar->font()), secondaryTextColor(toolbar->palette()), toolbar);
    editor->count->setObjectName("appListCount");
    line->addWidget(editor->count);

    // These lambdas are connected with the view as their receiver, so they are dropped together
    // with the object that keeps `e` alive.
    Editor* e = editor.get();
    QObject::connect(editor->remove, &QToolButton::clicked, view, [e] { e->model.removeSelected(); });
    for (const auto& key : {QKeySequence(QKeySequence::Delete), QKeySequence(Qt::Key_Backspace)}) {
        // The shortcut works while the list itself has the focus, so Backspace in another field of
        // the page does not remove applications.
        auto* shortcut = new QShortcut(key, view, nullptr, nullptr, Qt::WidgetShortcut);
        QObject::connect(shortcut, &QShortcut::activated, view, [e] { e->model.removeSelected(); });
    }
    QObject::connect(view, &QListWidget::itemSelectionChanged, view, [e] { e->selectionChanged(); });

    // The placeholder covers the list's viewport.
    class Resizer final : public QObject {
    public:
        Resizer(QObject* parent, QWidget* placeholder) : QObject(parent), placeholder_(placeholder) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            // The viewport and the placeholder are both children of the list, so the geometry can
            // be copied without converting coordinates.
            if (event->type() == QEvent::Resize) placeholder_->setGeometry(static_cast<QWidget*>(watched)->geometry());
            // False lets the event go on to the viewport, which still has to handle its own
            // resize.
            return false;
        }

    private:
        QWidget* placeholder_;
    };
    view->viewport()->installEventFilter(new Resizer(view, editor->empty));

    // The first filling comes after the toolbar is built, because rebuild dereferences the remove
    // button and the count.
    e->rebuild();
    // The first lambda discards the value: it is there for the read itself, which makes the
    // preference the one followed. The second then redraws.
    follow(
        view, services.mainQueue, [settings, list] { (void)((*settings).*list).get(); }, [e] { e->rebuild(); });

    section.addRow(view);
    section.addRow(toolbar);
}

}  // namespace tekstush
