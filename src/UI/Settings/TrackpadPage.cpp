// The trackpad tab: the switch, the live diagram with the zone sizes, what a click does in each zone and
// under three fingers, and the cycler's steps.

#include "Core/SettingsUI/TrackpadPage.h"
#include "Core/Settings/AppSettings.h"
#include "UI/Settings/GestureActionRows.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsPages.h"
#include "UI/Settings/SettingsSlider.h"
#include "UI/Settings/TrackpadDiagram.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// Tells the page when the pointer enters or leaves a row.
class HoverWatch final : public QObject {
public:
    // The watch is a child of the row, so the two are deleted together and the callback cannot
    // fire for a row that is gone.
    HoverWatch(QWidget* row, std::function<void(bool)> hovering) : QObject(row), hovering_(std::move(hovering)) {
        row->setAttribute(Qt::WA_Hover);
        row->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Enter) hovering_(true);
        if (event->type() == QEvent::Leave) hovering_(false);
        // The filter only listens: false passes every event on, so the row still handles its own
        // enter and leave.
        return false;
    }

private:
    std::function<void(bool)> hovering_;
};

// What the parts of one page share. Callbacks in several sections hold it through a shared_ptr,
// while it points back only to the diagram and does not own it, so the widgets and the state form
// no ownership cycle.
struct PageState {
    TrackpadPage::Hover hover;
    std::optional<TrackpadZone> secondaryClickCorner;
    TrackpadDiagramView* diagram = nullptr;

    // The hover object decides what stays lit when a row is entered or left; the diagram is then
    // given its whole resulting set, not the change. The null check matters because a row can
    // outlive the diagram, whose pointer is cleared when it is destroyed.
    void highlight(const std::set<TrackpadZone>& zones, bool isHovering) {
        hover.highlight(zones, isHovering);
        if (diagram) diagram->setHighlightedZones(hover.zones());
    }
};

// Makes a labelled slider for one int preference, chosen by member pointer so that the zone sizes
// and the cycler's steps share this code. The same range bounds the slider and goes to
// setMillimeters with each new value.
SettingsRow* zoneSizeRow(const QString& title, std::optional<QString> subtitle,
                         Preference<int> AppSettings::*preference, TrackpadPage::MillimeterRange range,
                         const SettingsPageContext& context, const char* name) {
    const auto& settings = context.settings;
    // The slider works in doubles and the preference in ints, so reading converts here and writing
    // leaves the conversion to setMillimeters. Each callback captures settings by value, since it
    // runs long after this function and its context reference are gone.
    auto* block = new SettingsSliderBlock(
        range.lower, range.upper, 52,
        {.get = [settings, preference] { return double(((*settings).*preference).peek()); },
         .set = [settings, preference,
                 range](double value) { TrackpadPage::setMillimeters((*settings).*preference, value, range); },
         .label = [settings,
                   preference] { return qstring(TrackpadPage::millimeterLabel(((*settings).*preference).peek())); }});
    block->setObjectName(name);
    block->slider()->setAccessibleName(title);
    // The get() is there only to be tracked, its result is dropped; the slider then rereads the
    // value through peek(). A size changed elsewhere thus moves the slider and its label too.
    follow(
        block, context.mainQueue, [settings, preference] { (void)((*settings).*preference).get(); },
        [block] { block->refresh(); });
    return new SettingsRow(title, std::move(subtitle), std::nullopt, block);
}

// Lights the given zones on the diagram while the pointer is over the row. The watch needs no
// owner here because it makes itself a child of the row, and its callback keeps the page state
// alive.
void hovering(QWidget* row, const std::shared_ptr<PageState>& page, std::set<TrackpadZone> zones) {
    new HoverWatch(row, [page, zones = std::move(zones)](bool isHovering) { page->highlight(zones, isHovering); });
}

// Enabled while gestures are on.
void followTrackpadEnabled(QWidget* widget, const SettingsPageContext& context) {
    const auto& settings = context.settings;
    // Set once directly so the widget starts in the right state; the follow below deals with later
    // changes.
    widget->setEnabled(settings->trackpadEnabled.peek());
    follow(
        widget, context.mainQueue, [settings] { (void)settings->trackpadEnabled.get(); },
        [widget, settings] { widget->setEnabled(settings->trackpadEnabled.peek()); });
}

QWidget* cyclerStepRows(const SettingsPageContext& context) {
    // Both sliders sit in one plain widget so that they can be shown, hidden and watched for
    // hovering together. The left margin sets them in under the zone's row.
    auto* rows = new QWidget;
    rows->setObjectName("cyclerSteps");
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(30, 0, 0, 0);
    column->addWidget(
        zoneSizeRow(QStringLiteral("Шаг по записям"), QStringLiteral("Насколько вести палец вниз до следующей записи"),
                    &AppSettings::trackpadCyclerRowStep, TrackpadPage::cyclerRowStepRange, context, "cyclerRowStep"));
    column->addWidget(zoneSizeRow(
        QStringLiteral("Шаг по коллекциям"), QStringLiteral("Насколько вести палец вбок до соседней коллекции"),
        &AppSettings::trackpadCyclerSourceStep, TrackpadPage::cyclerSourceStepRange, context, "cyclerSourceStep"));
    return rows;
}

}  // namespace

void addTrackpadPage(SettingsForm& form, const SettingsPageContext& context) {
    const auto& settings = context.settings;
    const auto& state = context.state;
    auto page = std::make_shared<PageState>();
    // Read once as the page is made: a change in the system's settings shows the next time.
    if (context.secondaryClickCorner) page->secondaryClickCorner = context.secondaryClickCorner();

    auto* permission = new SettingsCard;
    permission->setObjectName("trackpadPermission");
    auto* permissions = new QPushButton(QStringLiteral("Разрешения…"));
    permissions->setObjectName("trackpadPermissions");
    // The callback is copied into the connection, so it does not depend on the context still
    // existing. When none was given, the click does nothing.
    QObject::connect(permissions, &QPushButton::clicked, permissions, [open = context.openPermissions] {
        if (open) open();
    });
    // Both texts are left blank here because showPermission fills them in whenever there is a note
    // to show.
    auto* permissionRow = new SettingsRow(QString(), QString(), std::nullopt, permissions);
    permissionRow->setObjectName("trackpadPermissionRow");
    permission->addRow(permissionRow);
    // Serves both for the first display and for every later change, so the two cannot drift apart.
    // Without a note the card is hidden and the rest is skipped, leaving the old texts in place
    // unseen.
    const auto showPermission = [permission, permissionRow, permissions, state] {
        const auto note =
            TrackpadPage::permissionNote(state->isAccessibilityTrusted.peek(), state->touchpadAccess.peek());
        permission->setVisible(note.has_value());
        if (!note) return;
        // The permissions page can grant Accessibility; a touchpad closed to the user is mended outside the program.
        permissions->setVisible(!state->isAccessibilityTrusted.peek());
        permissionRow->title()->setText(qstring(note->title));
        permissionRow->subtitle()->setText(qstring(note->subtitle));
    };
    showPermission();
    // Both values are read because the note is computed from both; leaving one out would let the
    // card go stale when only that one changes.
    follow(
        permission, context.mainQueue,
        [state] {
            (void)state->isAccessibilityTrusted.get();
            (void)state->touchpadAccess.get();
        },
        showPermission);
    // The card is added even while hidden, so it can appear on an open page as soon as access is
    // lost.
    form.addSection(permission);

    auto* master = new SettingsCard;
    master->addRow(preferenceToggleRow(
        QStringLiteral("Жесты трекпада"),
        QStringLiteral("Выключены — назначенные действия сохраняются, а щелчки и нажатия остаются обычными"),
        &AppSettings::trackpadEnabled, context, "trackpadEnabled"));
    // This card is not tied to trackpadEnabled as the ones below are: turning gestures off would
    // otherwise disable the very switch that turns them on again.
    form.addSection(master);

    auto* card = new SettingsCard;
    page->diagram = new TrackpadDiagramView(settings, state, context.keyboardLayout, context.mainQueue);
    keepAlive(page->diagram, page);
    // Rows in other sections may still report hovering while the page is being torn down. Clearing
    // the pointer makes highlight skip the diagram instead of calling a deleted widget.
    QObject::connect(page->diagram, &QObject::destroyed, [page] { page->diagram = nullptr; });
    card->addRow(page->diagram);
    auto* corner = zoneSizeRow(QStringLiteral("Размер угла"),
                               QStringLiteral("Сторона квадрата в углу трекпада — на схеме он в том же масштабе"),
                               &AppSettings::trackpadCornerSize, TrackpadPage::cornerRange, context, "cornerSize");
    // One size applies to all the corners, so hovering this row lights the whole set, not a single
    // zone.
    hovering(corner, page, TrackpadPage::corners);
    card->addRow(corner);
    auto* edgeWidth =
        zoneSizeRow(QStringLiteral("Ширина зоны у края"),
                    QStringLiteral("Зоны в середине верхнего и нижнего края. Шире места между углами они не бывают"),
                    &AppSettings::trackpadEdgeZoneWidth, TrackpadPage::edgeWidthRange, context, "edgeWidth");
    hovering(edgeWidth, page, TrackpadPage::edges);
    card->addRow(edgeWidth);
    auto* edgeHeight =
        zoneSizeRow(QStringLiteral("Высота зоны у края"), std::nullopt, &AppSettings::trackpadEdgeZoneHeight,
                    TrackpadPage::edgeHeightRange, context, "edgeHeight");
    // Width and height describe the same zones, so both rows light the same set.
    hovering(edgeHeight, page, TrackpadPage::edges);
    card->addRow(edgeHeight);
    followTrackpadEnabled(card, context);
    form.addSection(card);

    auto* oneFinger = new SettingsSection(
        QStringLiteral("Щелчок одним пальцем"), std::nullopt,
        QStringLiteral("Считается нажатие трекпада одним пальцем — лёгкое касание нет. До приложения под курсором "
                       "такой щелчок не доходит. Щелчок с зажатыми Ctrl, Super, Alt или Shift и нажатие, которое "
                       "потянули, остаются обычными — кроме ленты вставки, которую так и ведут."));
    for (const TrackpadZone zone : trackpadZoneNames.all()) {
        // Each row reads and writes only its own zone, but tracks the whole trackpadZoneActions
        // preference, so a change to one zone refreshes the others as well. The flag after the
        // note is true for topCenter alone, the zone that also gets the cycler's steps below.
        auto* rows = new GestureActionRows(
            TrackpadPage::zoneSymbol(zone), qstring(TrackpadPage::zoneTitle(zone)),
            [settings, page, zone] { return TrackpadPage::note(*settings, zone, page->secondaryClickCorner); },
            zone == TrackpadZone::topCenter,
            {.get = [settings, zone] { return TrackpadPage::zoneAction(*settings, zone); },
             .set = [settings,
                     zone](const TrackpadAction& action) { TrackpadPage::setZoneAction(*settings, zone, action); },
             .track = [settings] { (void)settings->trackpadZoneActions.get(); }},
            context);
        rows->setObjectName(QString::fromLatin1(trackpadZoneNames.name(zone)));
        hovering(rows, page, {zone});
        oneFinger->addRow(rows);
        // Other zones are finished here. For topCenter the step sliders follow at once, so they
        // land right under its row wherever the zone stands in the list.
        if (zone != TrackpadZone::topCenter) continue;
        auto* steps = cyclerStepRows(context);
        hovering(steps, page, {TrackpadZone::topCenter});
        // The sliders are made in any case and only shown or hidden, so picking another action for
        // a zone updates the open page without rebuilding the section.
        steps->setVisible(TrackpadPage::showsCyclerSteps(*settings));
        follow(
            steps, context.mainQueue, [settings] { (void)settings->trackpadZoneActions.get(); },
            [steps, settings] { steps->setVisible(TrackpadPage::showsCyclerSteps(*settings)); });
        oneFinger->addRow(steps);
    }
    followTrackpadEnabled(oneFinger, context);
    form.addSection(oneFinger);

    auto* three = new SettingsSection(
        QStringLiteral("Три пальца"), std::nullopt,
        QStringLiteral("Нажатие тремя пальцами до приложения не доходит, поэтому вставка попадает туда, где стоит "
                       "курсор ввода, а не туда, куда вы нажали."));
    // This action is a single preference, so it is read and set directly and not through the
    // per-zone helpers. It belongs to no zone, hence the empty note callback and no hover watch.
    auto* threeRows = new GestureActionRows(
        "hand.tap.fill", QStringLiteral("Нажатие тремя пальцами"), {}, false,
        {.get = [settings] { return settings->threeFingerClickAction.peek(); },
         .set = [settings](const TrackpadAction& action) { settings->threeFingerClickAction.set(action); },
         .track = [settings] { (void)settings->threeFingerClickAction.get(); }},
        context);
    threeRows->setObjectName("threeFinger");
    three->addRow(threeRows);
    followTrackpadEnabled(three, context);
    form.addSection(three);
}

}  // namespace tekstush
