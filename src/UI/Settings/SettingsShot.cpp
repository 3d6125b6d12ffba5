// Renders the settings window's frame and pages to PNG files for a person to look at, in a light and a
// dark palette. Usage: tekstush-shot-settings OUTPUT_FOLDER PAGE   (PAGE: a tab's or a subpage's name, e.g.
// general, panelApps)

#include "Core/App/AppState.h"
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Foundation/Queue.h"
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/SettingsPlaces.h"
#include "Core/Suggestions/Control/VocabularyStore.h"
#include "Platform/Fake/FakeApplicationDirectory.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "Platform/Fake/FakeLoginItem.h"
#include "Platform/Fake/FakeWorkspace.h"
#include "UI/Kit/KitStyle.h"
#include "UI/Kit/ShotPalette.h"
#include "UI/Settings/ActionEditorViews.h"
#include "UI/Settings/LanguageModelRowView.h"
#include "UI/Settings/SettingsWindow.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QStyleFactory>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

using namespace tekstush;

namespace {

// Draws the language-model row once per scene in a single column, without the settings window, and
// saves one PNG per palette. The result is the process's exit code: 0 when both images were saved,
// 1 when the folder could not be made or a save failed.
int shootLanguageModelRows(const char* folder) {
    using Kind = LanguageModelStore::Status::Kind;
    using Status = LanguageModelStore::Status;
    const QDir out(QString::fromLocal8Bit(folder));
    // mkpath() also succeeds when the folder is already there, so a repeated run writes over the
    // earlier images.
    if (!QDir().mkpath(out.path())) return 1;
    KitStyle::install(*qApp);
    const QPalette light = QApplication::palette();
    const LanguageModelArchive archive{"https://models.example/LanguageModel.zip", 252'000'000, 262'000'000,
                                       std::string(64, '0'), "rugpt3small-f16-1"};
    // Each scene gives a caption, a status and three flags that stay false unless listed. The
    // fourth scene, for instance, names only a status, so it is neither bundled, explaining nor
    // confirming.
    const struct {
        const char* name;
        Status status;
        bool bundled = false, explains = false, confirms = false;
    } scenes[] = {
        {"не скачана, с назначением", Status::of(Kind::missing), false, true},
        {"не скачана", Status::of(Kind::missing)},
        {"скачивается", Status::downloading(97'000'000, 252'000'000)},
        {"проверяется", Status::of(Kind::installing)},
        {"на месте", Status::of(Kind::installed)},
        {"подтверждение удаления", Status::of(Kind::installed), false, false, true},
        {"в сборке", Status::of(Kind::installed), true},
        {"не получилось", Status::failed("Нет связи с сайтом. Скачанное не пропадёт: «Повторить» продолжит с того же "
                                         "места")},
        {"не предлагается", Status::of(Kind::unavailable)},
    };
    bool ok = true;
    // The palette is changed before the widgets of a pass are made, so that colours read during
    // construction come from the scheme being drawn.
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? shotDarkPalette() : light);
        // Nothing in this function runs the queue. What a row shows comes from the show() call
        // below, not from work of the store.
        auto queue = std::make_shared<ManualQueue>();
        auto store = LanguageModelStore::create(
            {.folder = LanguageModelFolder("/nonexistent/Tekstush"), .queue = queue, .main = queue});
        // The layout hands the captions and rows to this page as their parent, so they are
        // destroyed with it at the end of each pass, before the store and the queue declared above
        // it.
        QWidget page;
        page.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(14);
        for (const auto& scene : scenes) {
            auto* caption = new QLabel(QString::fromUtf8(scene.name));
            QFont small = caption->font();
            small.setPointSizeF(small.pointSizeF() * 0.8);
            caption->setFont(small);
            column->addWidget(caption);
            auto* row = new LanguageModelRowView(store, scene.explains, queue);
            // An unavailable model is shown without an archive; the other kinds get the one above.
            const bool offered = scene.status.kind != Kind::unavailable;
            // Only a missing or a failed model can be downloaded. The scene with 97 of 252 million
            // bytes fetched therefore carries the archive but has canDownload false.
            const bool canDownload =
                offered && (scene.status.kind == Kind::missing || scene.status.kind == Kind::failed);
            row->show(LanguageModelRow::content(scene.status, scene.bundled,
                                                offered ? std::optional(archive) : std::nullopt, canDownload,
                                                scene.explains, scene.confirms));
            column->addWidget(row);
        }
        // The first resize gives the rows their final width and lets the layouts settle. Only then
        // is sizeHint() asked for the height, so that the image ends where the content does.
        page.resize(560, 400);
        QApplication::processEvents();
        page.resize(560, page.sizeHint().height());
        QApplication::processEvents();
        const QString path = out.filePath(QStringLiteral("settings-languageModel-%1.png").arg(dark ? "dark" : "light"));
        // The save stands before `ok` in the expression: the other way round, a failed light image
        // would short-circuit the && and the dark one would not be written.
        ok = page.grab().save(path) && ok;
        std::printf("%s\n", qPrintable(path));
    }
    return ok ? 0 : 1;
}

}  // namespace

// Turns PAGE into a place of the settings, builds a full set of fake services around it and grabs
// the window once per variant and palette. Returns 2 for missing arguments or an unknown page, 1
// when the folder or an image could not be written, and 0 otherwise.
int main(int argc, char* argv[]) {
    // This comes before the argument check because QApplication takes the options Qt itself
    // understands, such as -platform, out of argc and argv. What is left is counted as the tool's
    // own arguments.
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: tekstush-shot-settings OUTPUT_FOLDER PAGE\n");
        return 2;
    }
    // A tab's name, or a subpage's, which shows in its tab.
    std::optional<SettingsSubpage> subpage;
    // When no subpage matches, the name is tried as a tab's below. A name that belonged to both
    // would open the subpage.
    for (const SettingsSubpage candidate : allSettingsSubpages)
        if (SettingsSubpages::rawValue(candidate) == argv[2]) subpage = candidate;
    // "actionEditors": the editors of the panel's buttons, one under another, without the window.
    const bool editors = std::string_view(argv[2]) == "actionEditors";
    // "languageModel": the language-model row in each of its states, one under another.
    if (std::string_view(argv[2]) == "languageModel") return shootLanguageModelRows(argv[1]);
    // The action editors need no tab, and the panel's is given only to pass the check below. A
    // subpage brings the tab it belongs to, and any other name has to be a tab's own.
    const auto tab = editors   ? std::optional(SettingsTab::panel)
                     : subpage ? std::optional(SettingsSubpages::tab(*subpage))
                               : SettingsTabs::fromRawValue(argv[2]);
    // An unknown name ends the run before the output folder is made, so a mistyped page leaves
    // nothing on disk.
    if (!tab) {
        std::fprintf(stderr, "unknown page %s\n", argv[2]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;
    KitStyle::install(*qApp);
    // Kept before the loop changes the application's palette. With two variants the second light
    // pass follows a dark one and needs this copy to get back.
    const QPalette light = QApplication::palette();

    bool ok = true;
    // The trackpad page also with zones of other sizes and actions in them, and three fingers down.
    const bool trackpad = tab == SettingsTab::trackpad && !subpage;
    // A variant is the suffix its images carry in their names, and the empty one is the plain
    // page. The trackpad and the language-model conditions exclude each other, so a page has at
    // most two variants.
    std::vector<QString> variants{QString()};
    if (trackpad) variants.push_back(QStringLiteral("-custom"));
    // The pages that offer the language model also with the model in place.
    const bool offersModel = (tab == SettingsTab::layout && !subpage) || subpage == SettingsSubpage::suggestions ||
                             subpage == SettingsSubpage::autocorrect;
    if (offersModel) variants.push_back(QStringLiteral("-modelInstalled"));
    // One pass makes one image, so a page gives two files, or four when it has a second variant.
    // The settings, state and services are made anew in each pass, so that nothing set for one
    // image shows in the next.
    for (const QString& variant : variants)
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? shotDarkPalette() : light);
            auto defaults = std::make_shared<FakeDefaults>();
            auto settings = std::make_shared<AppSettings>(defaults);
            auto state = std::make_shared<AppState>();
            // A few entries of the user's own, so that the lists show their rows.
            settings->cannedTexts.set({CannedText{UUID::random(), u"телефон", u"тлф", true},
                                       CannedText{UUID::random(), u"Сегодня {date}", u"сег", false},
                                       CannedText{UUID::random(), u"С уважением,\nИван Петров", u"", true}});
            settings->layoutSwitchIgnoredWords.set({u"cfg", u"ghbdtn"});
            if (trackpad) {
                state->isAccessibilityTrusted.set(true);
                // One finger in the top-right corner, which pastes the latest item.
                auto actions = TrackpadAction::defaultZoneActions();
                // Only this corner departs from the default actions. The map is changed locally
                // and stored once, after the custom variant has had its chance to add to it.
                actions[TrackpadZone::topRight] = {.kind = TrackpadAction::Kind::app,
                                                   .command = AppCommand::pasteLatest};
                // The finger is 0.95 of the way across and 0.93 of the way up, which puts it in
                // the topRight zone assigned just above.
                state->trackpadTouches.set(TrackpadTouchFrame{{{0.95, 0.93}}, 0, 0, 0});
                // Inside the trackpad branch the only variant with a name is "-custom". It builds
                // on the plain page, so the topRight action stays while both bottom corners get
                // actions of other kinds.
                if (!variant.isEmpty()) {
                    settings->trackpadCornerSize.set(8);
                    settings->trackpadEdgeZoneWidth.set(70);
                    settings->trackpadEdgeZoneHeight.set(3);
                    actions[TrackpadZone::bottomLeft] = {.kind = TrackpadAction::Kind::shell, .script = u"date"};
                    actions[TrackpadZone::bottomRight] = {.kind = TrackpadAction::Kind::shortcut,
                                                          .shortcut = HotKey{40, {HotKeyModifiers::ctrl}}};
                    settings->threeFingerClickAction.set(
                        {.kind = TrackpadAction::Kind::app, .command = AppCommand::showHistory});
                    // Replaces the single finger set above, so that this variant shows three
                    // touches side by side near the middle.
                    state->trackpadTouches.set(TrackpadTouchFrame{{{0.4, 0.5}, {0.5, 0.45}, {0.6, 0.5}}, 0, 0, 0});
                }
                settings->trackpadZoneActions.set(actions);
            }
            // A session without the accessibility bus: the card and the requests show.
            state->isInputMonitoringGranted.set(true);
            state->isScreenRecordingGranted.set(true);
            // A touchpad the user's groups may not read.
            state->touchpadAccess.set(TouchpadAccess::notPermitted);
            auto layout = std::make_shared<FakeKeyboardLayout>();
            // Key code 40 is the letter k here, the key of the Ctrl shortcut given to the
            // bottomRight zone, so the layout can name that key.
            layout->setCharacters(0, {{9, u'v'}, {37, u'l'}, {40, u'k'}});
            layout->addSource({"us", "English (US)", {"en"}, KeyboardSource::Kind::keyboardLayout},
                              FakeKeyboardLayout::usTable());
            layout->addSource({"ru", "Russian", {"ru"}, KeyboardSource::Kind::keyboardLayout},
                              FakeKeyboardLayout::russianTable());
            // Of the default password managers one is installed; a running editor is offered in the add menu.
            auto applications = std::make_shared<FakeApplicationDirectory>();
            applications->installed = {{"org.keepassxc.KeePassXC", u"KeePassXC", "keepassxc"}};
            auto workspace = std::make_shared<FakeWorkspace>();
            workspace->setRunning(
                {{.processIdentifier = 10, .bundleIdentifier = "mousepad", .localizedName = u"Mousepad"}});
            // One queue stands for both the main and the file queue, and posted work waits until
            // runUntilIdle() below. Each image is thus taken at a known moment rather than in a
            // race with background work.
            auto queue = std::make_shared<ManualQueue>();
            // Suggestions on, with a few words and phrases learned.
            auto vocabulary =
                VocabularyStore::create({.loadSynchronously = true, .mainQueue = queue, .fileQueue = queue});
            if (subpage == SettingsSubpage::suggestions) {
                settings->suggestionsEnabled.set(true);
                settings->suggestionsBlockedWords.set({u"спасибо", u"thanks"});
                // The check handed to learn() accepts every word in every language, so learning
                // these words does not depend on a dictionary.
                const auto any = [](const std::u16string&, LayoutLanguage) { return true; };
                // Each of the four rounds learns one phrase word by word, with the words before it
                // as context: first none, then "до", then "до" and "скорой".
                for (int i = 0; i < 4; ++i) {
                    vocabulary->learn(u"до", {}, any);
                    vocabulary->learn(u"скорой", {u"до"}, any);
                    vocabulary->learn(u"встречи", {u"до", u"скорой"}, any);
                }
            }
            // A history of a few items, two of them in a collection, one an image.
            auto history = ClipboardHistory::create({.mainQueue = queue, .fileQueue = queue});
            // Item 0 is plain text outside any collection, item 1 is text in the collection and
            // item 2 is an image in it.
            std::vector<ClipboardItem> items(3);
            for (auto& item : items) {
                item.id = UUID::random();
                item.text = u"текст";
            }
            items[1].collection = items[2].collection = u"Работа";
            items[2].kind = ClipContentKind::image;
            items[2].image = ClipImage{std::string(32, 'a'), 640, 480, 1'250'000, "PNG"};
            history->items.set(items);
            // The name must be the one the items carry above, since the name is what ties them to
            // the collection. The second argument is its symbol.
            history->addCollection(u"Работа", "folder");
            // A model that is offered and not downloaded, or one that came with the program.
            auto languageModel = LanguageModelStore::create(
                {.archive = LanguageModelArchive{"https://models.example/LanguageModel.zip", 252'000'000, 262'000'000,
                                                 std::string(64, '0'), "rugpt3small-f16-1"},
                 .url = "https://models.example/LanguageModel.zip",
                 .bundledDirectory = variant == QStringLiteral("-modelInstalled")
                                         ? std::optional<std::filesystem::path>("/nonexistent/LanguageModel")
                                         : std::nullopt,
                 .folder = LanguageModelFolder("/nonexistent/Tekstush"),
                 .queue = queue,
                 .main = queue});
            auto controller = SettingsWindowController::make(state, {}, queue);
            // The actions and the two open callbacks are left out, because the SettingsWindow
            // constructor fills them in from the controller. The action editors are drawn without
            // that window and get them at their defaults. The language model is passed only to
            // pages that offer it, and the others get null.
            SettingsPageContext context{.settings = settings,
                                        .state = state,
                                        .loginItem = std::make_shared<FakeLoginItem>(),
                                        .keyboardLayout = layout,
                                        .mainQueue = queue,
                                        .version = "1.0",
                                        .workspace = workspace,
                                        .applications = applications,
                                        .history = history,
                                        .vocabulary = vocabulary,
                                        .languageModel = offersModel ? languageModel : nullptr};
            // The editors are laid out on a bare page of their own, and the pass ends here without
            // making a SettingsWindow.
            if (editors) {
                const UUID id = UUID::random();
                // Stored before the editors are made, because the custom editor's getter looks the
                // action up by this id. Its setter is empty, so nothing the editor reports is
                // written back.
                settings->customActions.set({CustomAction{.id = id,
                                                          .title = u"Верхний регистр",
                                                          .systemImage = "terminal",
                                                          .kind = CustomAction::Kind::shellScript,
                                                          .templateText = u"tr '[:lower:]' '[:upper:]'"}});
                QWidget page;
                page.setAutoFillBackground(true);
                auto* column = new QVBoxLayout(&page);
                column->setContentsMargins(20, 20, 20, 20);
                column->setSpacing(18);
                column->addWidget(makeSearchActionEditor(context, {}));
                column->addWidget(makeTranslateActionEditor(context, {}));
                column->addWidget(makeSpellcheckActionEditor(context, {}));
                column->addWidget(makeTypographyActionEditor(context, {}));
                column->addWidget(makeCustomActionEditor(
                    {[settings, id] { return settings->customAction(id); }, [](const CustomAction&) {}}, context, {},
                    {}));
                page.resize(620, 400);
                // The queue is drained first, as its work may change the widgets, and Qt's events
                // after it, so that the layouts have caught up before the height is measured.
                queue->runUntilIdle();
                QApplication::processEvents();
                page.resize(620, page.sizeHint().height());
                QApplication::processEvents();
                const QString path =
                    out.filePath(QStringLiteral("settings-actionEditors-%1.png").arg(dark ? "dark" : "light"));
                ok = page.grab().save(path) && ok;
                std::printf("%s\n", qPrintable(path));
                continue;
            }
            // The buttons page with a command of the user's own, its command not typed yet, and its editor open.
            const bool buttons = subpage == SettingsSubpage::panelButtons;
            if (buttons) {
                const UUID id = UUID::random();
                settings->customActions.set({CustomAction{.id = id,
                                                          .title = u"Словарь",
                                                          .systemImage = "character.book.closed",
                                                          .kind = CustomAction::Kind::openURL}});
                // Added at the end of the enabled buttons, so that its row comes last. The click
                // on the last pencil below counts on this.
                settings->enabledActions.modify([&](auto& layout) { layout.push_back(PopupActionID::custom(id)); });
            }
            // The null Defaults keeps the window from restoring or saving a frame, so the images
            // do not depend on where a window last stood.
            auto window = std::make_shared<SettingsWindow>(controller, context, nullptr);
            // The controller has to know its view before show(), and the QMainWindow has to exist
            // before its frame is resized below.
            controller->setView(window);
            controller->show({*tab, subpage});
            QMainWindow* frame = window->window();
            // Replaces the height chosen when the window was made. The buttons page is taller, to
            // leave room for the editor opened on it.
            frame->resize(SettingsWindow::width, buttons ? 1500 : 1100);
            queue->runUntilIdle();
            QApplication::processEvents();
            if (buttons) {
                // findChildren() lists the buttons in the order of the widget tree, so the last
                // one belongs to the action appended above. The click opens its editor, and the
                // queue and events are run again to let the page grow before the grab.
                const auto pencils = window->page()->findChildren<QToolButton*>(QStringLiteral("editAction"));
                if (!pencils.isEmpty()) pencils.back()->click();
                queue->runUntilIdle();
                QApplication::processEvents();
            }
            // For the page general in its plain variant the files are settings-general-light.png
            // and settings-general-dark.png.
            const QString path = out.filePath(QStringLiteral("settings-%1%2-%3.png")
                                                  .arg(QString::fromLatin1(argv[2]), variant, dark ? "dark" : "light"));
            // grab() paints the widgets themselves, so the image holds the toolbar, sidebar and
            // page but not the title bar the window system draws. A failed save is reported and
            // the remaining images are still made.
            if (!frame->grab().save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                ok = false;
            } else {
                std::printf("%s\n", qPrintable(path));
            }
        }
    return ok ? 0 : 1;
}
