// Renders the history window over a representative history to PNG files for a person to look at.
// Usage: tekstush-shot-history OUTPUT_FOLDER

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Time.h"
#include "UI/History/HistoryPanel.h"
#include "UI/History/HistoryPanelController.h"
#include "UI/History/HistoryView.h"
#include "UI/History/HistoryVisuals.h"
#include "UI/Kit/KitStyle.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>

using namespace tekstush;

namespace {

// Pixels of backdrop on each side of the widget: one of 900 by 600 gives an image of 932 by 632.
constexpr int margin = 16;

// Draws the widget straight into an image at its present size, so the layout must have settled
// before the call. Returns false only when the file can't be written. The path goes to standard
// output after a successful write, so that output lists the files made.
bool save(QWidget& widget, const QString& path, bool dark) {
    const QSize size = widget.size();
    QImage image(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the fill has to come before drawing. It also
    // shows through wherever the widget paints translucently.
    image.fill(dark ? QColor(40, 44, 52) : QColor(226, 230, 236));
    QPainter painter(&image);
    widget.render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.end();
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Starts from the application's palette on each call, so a light shot after a dark one drops the
// dark colours. Roles not set here keep the application's values.
void setDark(QWidget& widget, bool dark) {
    QPalette palette = QApplication::palette();
    if (dark) {
        palette.setColor(QPalette::Window, QColor(30, 30, 30));
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::Base, QColor(40, 40, 40));
        palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    }
    widget.setPalette(palette);
}

}  // namespace

// Fills a history with sample items, then takes the shots in turn through one controller and
// model. Deferred work goes to a queue run by hand, so nothing posted there happens until
// runUntilIdle. Returns 2 without an argument, 1 when a folder can't be made or a picture can't be
// saved, and 0 otherwise.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tekstush-shot-history OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;
    KitStyle::install(app);
    setLogSink(std::make_shared<CapturingLogSink>());
    // Deleted with its contents when main returns, so the picture file stays available for all the
    // shots.
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    const std::filesystem::path images = folder.path().toStdString() + "/Images";
    std::filesystem::create_directories(images);

    auto clock = std::make_shared<FakeClock>(SystemClock().now());
    // The queue gets a bare pointer, which does not keep the clock alive; the clock is declared
    // first and outlives this variable.
    auto main = std::make_shared<ManualQueue>(clock.get());
    // The one queue is passed for both roles here and again as the word forms queue below, so
    // draining it runs the work of all three.
    auto history = ClipboardHistory::create({std::nullopt, images, main, main, clock});

    // A picture for the image item, drawn here.
    const std::string hash = "0123456789abcdef0123456789abcdef";
    {
        QImage picture(640, 400, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 0, 400);
        sky.setColorAt(0, QColor(90, 150, 220));
        sky.setColorAt(1, QColor(250, 200, 140));
        painter.fillRect(picture.rect(), sky);
        painter.setBrush(QColor(60, 90, 60));
        painter.setPen(Qt::NoPen);
        // The centre lies below the picture: 520 - 220 puts the top of the ellipse at row 300, so
        // only a hill in the lowest 100 rows shows.
        painter.drawEllipse(QPointF(200, 520), 360, 220);
        painter.end();
        // The file name is the hash that the image item carries below; the two must agree, as must
        // the 640 by 400 size.
        picture.save(QString::fromStdString((images / (hash + ".png")).string()));
    }

    struct Entry {
        std::u16string text;
        ClipContentKind kind;
        // Counted back from the clock's now, so 5 * 60 means five minutes ago.
        double age;  // seconds
        std::optional<std::u16string> title = std::nullopt;
        std::optional<std::u16string> collection = std::nullopt;
        std::optional<std::u16string> app = std::nullopt;
    };
    const double hour = 3600, day = 86400;
    // Ordered from newest to oldest. The image stands four places after the first entry, the
    // distance history-image moves the cursor, so an entry added before it calls for a change
    // there too.
    const Entry entries[] = {
        {u"Встреча с клиентом перенесена на четверг, 15:00. Возьмите с собой отчёт о поставках и договор.",
         ClipContentKind::text, 40, std::nullopt, std::nullopt, u"Почта"},
        {u"https://example.org/docs/history-window", ClipContentKind::link, 5 * 60, std::nullopt, std::nullopt,
         u"Firefox"},
        {u"for (const auto& item : history.items()) {\n    if (item.isPinned) keep(item);\n}", ClipContentKind::code,
         2 * hour, std::nullopt, std::nullopt, u"Kate"},
        {u"#FF8000", ClipContentKind::color, 3 * hour},
        {u"", ClipContentKind::image, 4 * hour},
        {u"team@example.org", ClipContentKind::email, 26 * hour},
        {u"Кошки гуляют во дворе, а кот сидит на окне и смотрит на них.", ClipContentKind::text, 27 * hour},
        {u"4 815 162 342", ClipContentKind::number, 3 * day},
        {u"/home/user/Документы/отчёт за март.odt", ClipContentKind::path, 4 * day},
        {u"Добрый день! Спасибо за письмо, отвечу до конца недели.", ClipContentKind::text, 10 * day, u"Ответ клиенту",
         u"Ответы"},
        {u"С уважением,\nИван Петров", ClipContentKind::text, 12 * day, u"Подпись", u"Ответы"},
        {u"Meeting notes: draft report for Thursday, review the contract.", ClipContentKind::text, 20 * day},
    };
    std::vector<ClipboardItem> items;
    for (const auto& e : entries) {
        ClipboardItem item;
        item.id = UUID::random();
        item.text = e.text;
        item.kind = e.kind;
        item.title = e.title;
        item.collection = e.collection;
        item.sourceAppName = e.app;
        item.firstCopiedAt = item.lastUsedAt = clock->now().adding(-e.age);
        if (e.kind == ClipContentKind::image) item.image = ClipImage{hash, 640, 400, 245'000, "PNG"};
        items.push_back(std::move(item));
    }
    // The first name must match the one in the entries above; no entry uses the second, so that
    // collection is empty.
    history->collections.set({u"Ответы", u"Проекты"});
    history->items.set(items);
    main->runUntilIdle();

    auto controller = HistoryPanelController::create({
        .model =
            {
                .history = history,
                .lemmatizer = std::make_shared<MorphologyLemmatizer>(),
                .main = main,
                .wordFormsQueue = main,
                .clock = clock,
            },
    });
    auto& model = controller->model();
    // Repeats because one step can give another work: a loaded image may post an event, and
    // handling it may queue a task. Six rounds is a fixed limit, not a check that everything is
    // idle.
    const auto settle = [&] {
        for (int i = 0; i < 6; ++i) {
            main->runUntilIdle();
            controller->view().images().waitForLoads();
            QApplication::processEvents();
        }
    };
    struct Shot {
        const char* name;
        bool dark;
        // Runs once the panel is shown and settled, to bring the model to the state to be drawn.
        std::function<void()> setUp;
    };
    // The lambdas hold the model by reference, so they must run while the controller lives.
    const Shot shots[] = {
        {"history", false, [] {}},
        {"history-dark", true, [] {}},
        {"history-search", false, [&] { model.setQuery(u"кошка"); }},
        {"history-several-dark", true, [&] { model.moveCursor(2, true); }},
        {"history-image", false, [&] { model.moveCursor(4, false); }},
        {"history-collection-dark", true,
         [&] {
             model.setFilter(HistoryFilter::named(u"Ответы"));
             model.showsQuickIndexes.set(true);
         }},
        {"history-shortcuts", false, [&] { model.showsShortcuts.set(true); }},
        {"history-details-dark", true, [&] { model.showsDetails.set(true); }},
        {"history-nothing-found", false, [&] { model.setQuery(u"зебра"); }},
        {"history-editor", false,
         [&] {
             model.beginNewItem();
             model.editorText.set(u"Здравствуйте, {input:Имя}!\nСегодня {date}.");
         }},
        {"history-new-collection-dark", true, [&] { model.beginNewCollection({}); }},
    };
    bool ok = true;
    for (const auto& shot : shots) {
        setDark(controller->panel(), shot.dark);
        controller->show();
        // Settles before setUp so that cursor moves and queries act on a window already filled,
        // and again afterwards so that their results are drawn.
        settle();
        shot.setUp();
        settle();
        QApplication::processEvents();
        // The call to save stands left of && so that it runs even after a failure; with ok first,
        // one failed file would skip all the later ones.
        ok = save(controller->panel(), out.filePath(QString::fromUtf8(shot.name) + ".png"), shot.dark) && ok;
        // The model is shared between shots, so this keeps the details opened for
        // history-details-dark from carrying over into the next ones.
        model.showsDetails.set(false);
        controller->hide();
    }
    return ok ? 0 : 1;
}
