#include "UI/Settings/SettingsSlider.h"

#include "UI/Settings/SettingsForm.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace tekstush {

namespace {
// Positions across the range: fine enough that the bindings' own steps decide what is stored.
constexpr int steps = 1000;
}  // namespace

SettingsSliderBlock::SettingsSliderBlock(double minimum, double maximum, int labelWidth, Binding binding,
                                         QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), binding_(std::move(binding)) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, steps);
    slider_->setFixedWidth(150);
    slider_->setAttribute(Qt::WA_MacSmallSize);
    label_ = new QLabel(this);
    label_->setFixedWidth(labelWidth);
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label's fixed width and right alignment keep the slider still while the value changes; the
    // window's own font, not a monospace one, as every other text of the page.
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, secondaryTextColor(p));
    label_->setPalette(p);
    line->addWidget(slider_, 0, Qt::AlignVCenter);
    line->addWidget(label_, 0, Qt::AlignVCenter);
    connect(slider_, &QSlider::valueChanged, this, [this](int) {
        binding_.set(value());
        refresh();
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] { refresh(); });
    refresh();
}

int SettingsSliderBlock::position(double value) const {
    if (!(maximum_ > minimum_)) return 0;
    const double clamped = std::clamp(value, minimum_, maximum_);
    return int(std::lround((clamped - minimum_) / (maximum_ - minimum_) * steps));
}

double SettingsSliderBlock::value() const {
    return minimum_ + (maximum_ - minimum_) * slider_->value() / steps;
}

void SettingsSliderBlock::refresh() {
    // Under the user's hand the knob stays where it is dragged; otherwise it shows what is stored.
    if (!slider_->isSliderDown()) {
        const QSignalBlocker quiet(slider_);
        slider_->setValue(position(binding_.get()));
    }
    label_->setText(binding_.label());
}

void SettingsSliderBlock::moveTo(double value) {
    const QSignalBlocker quiet(slider_);
    slider_->setValue(position(value));
    binding_.set(value);
    refresh();
}

}  // namespace tekstush
