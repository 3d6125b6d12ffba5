// Renders the suggestion bar's looks to PNG files for a person to look at.
// Usage: tekstush-shot-suggestionbar OUTPUT_FOLDER

#include "Platform/Fake/FakeScreens.h"
#include "UI/Kit/PopupPanel.h"
#include "UI/Kit/ShotPalette.h"
#include "UI/Popup/PopupContainerView.h"
#include "UI/SuggestionBar/SuggestionPanelController.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>

using namespace tekstush;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tekstush-shot-suggestionbar OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;
    // Each name becomes part of the file name. "phrases" covers the phrase symbols, a line break
    // and an empty typed part. In "long" the typed part has 27 characters, over the bar's limit,
    // and the remainder runs past its own, so both are cut.
    const struct {
        const char* name;
        std::vector<Suggestion> suggestions;
    } scenes[] = {
        {"words",
         {{u"приве", u"т", SuggestionSource::system},
          {u"приве", u"тствую", SuggestionSource::dictionary},
          {u"приве", u"тливый", SuggestionSource::languageModel}}},
        {"one", {{u"hel", u"lo", SuggestionSource::learned}}},
        {"phrases",
         {{u"с ув", u"ажением,\r\nИван", SuggestionSource::phrase},
          {u"до вс", u"тречи", SuggestionSource::learnedPhrase},
          {u"", u"завтра", SuggestionSource::learned}}},
        {"long",
         {{u"достопримечательностями-и-в",
           u"сякими разными другими длинными словами, которые не помещаются в одну "
           u"строку подсказки",
           SuggestionSource::languageModel}}},
    };
    constexpr int margin = 16;
    bool ok = true;
    // Two palettes times four scenes make eight pictures.
    for (const bool dark : {false, true})
        for (const auto& scene : scenes) {
            // A new controller for each picture keeps the palette and the suggestions of the
            // previous one out of it.
            SuggestionPanelController bar(std::make_shared<FakeScreens>(), nullptr);
            bar.canForget = [](const Suggestion& s) { return s.source != SuggestionSource::phrase; };
            if (dark) bar.container().setPalette(shotDarkPalette());
            const Size size = bar.render(scene.suggestions);
            const QSize pixels(int(size.width), int(size.height));
            // The panel is never shown here, so it is given the size render returned before it is
            // drawn.
            bar.panel().resize(pixels);
            QImage image(pixels + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
            image.fill(dark ? QColor(40, 44, 52) : QColor(226, 230, 236));
            // Drawn at the origin first: the panel's scale effect would count an offset twice.
            QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            // With DrawChildren alone the panel's own window background is left out, so what the
            // children do not cover stays transparent and the backdrop shows through.
            bar.panel().render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
            QPainter painter(&image);
            painter.drawImage(QPoint(margin, margin), drawn);
            painter.end();
            // The first scene gives suggestionbar-words.png and suggestionbar-words-dark.png.
            const QString path =
                out.filePath(QStringLiteral("suggestionbar-%1%2.png").arg(scene.name).arg(dark ? "-dark" : ""));
            // The finished picture is enlarged twofold, not drawn again at a higher resolution. A
            // failed write does not stop the remaining pictures; it only turns the exit code into
            // 1.
            if (!image.scaled(image.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                ok = false;
                continue;
            }
            std::printf("%s\n", qPrintable(path));
        }
    return ok ? 0 : 1;
}
