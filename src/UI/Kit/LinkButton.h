#pragma once
// A flat push button drawn as a link.

#include <QPushButton>

namespace tekstush {

// Its text takes the palette's link colour, and takes it again whenever the palette changes: a colour set
// once would keep the light scheme's link (or the text colour) after a switch to the dark one.
class LinkButton final : public QPushButton {
public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void followLinkColour();
};

}  // namespace tekstush
