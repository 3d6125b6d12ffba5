#pragma once
// The paste cycler's strip: the sources as tabs (or a plain title for the history alone), up to seven
// rows of the current source with the selected one highlighted, a preview of a selected image, and
// the keys or finger moves that are available. It draws what it is given and takes no input.

#include "Core/Clipboard/ClipImageStore.h"
#include "Core/Clipboard/Cycler/CyclerSource.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

namespace tekstush {

// The shown entries of a list of `count` with `selected` kept fourth where the list allows.
struct CyclerWindow {
    int first = 0;
    int end = 0;
    static CyclerWindow around(int selected, int count);
};

class CyclerStripView : public QWidget {
public:
    static constexpr int width = 400;
    static constexpr int maximumShown = 7;

    // The store reads the images of image items; may be null.
    explicit CyclerStripView(std::shared_ptr<const ClipImageStore> images, QWidget* parent = nullptr);

    void setContent(const CyclerSelection& selection, const CyclerTrigger& trigger);
    QSize sizeHint() const override;

    // What the view shows, for tests and for a person reading the accessibility tree.
    QString headerText() const;
    QStringList rowLabels() const;  // "11 текст", the number and the label of each shown row
    QString hintText() const;
    std::optional<int> highlightedRow() const;  // index among the shown rows
    bool showsImagePreview() const { return previewShown_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Layout;
    Layout layout() const;
    const std::vector<ClipboardItem>& items() const;
    bool showsTabs() const;
    bool severalSources() const;
    std::optional<QImage> previewImage() const;

    std::shared_ptr<const ClipImageStore> images_;
    CyclerSelection selection_;
    CyclerTrigger trigger_;
    bool previewShown_ = false;
};

}  // namespace tekstush
