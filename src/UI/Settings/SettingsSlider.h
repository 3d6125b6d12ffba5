#pragma once
// The slider block of the settings rows: a continuous slider 150 points wide and its value label in
// digits of equal width, right-aligned in a frame of its own width.

#include <QSlider>
#include <QWidget>

#include <functional>

class QLabel;

namespace tekstush {

class SettingsSliderBlock final : public QWidget {
public:
    struct Binding {
        std::function<double()> get;      // the knob's place
        std::function<void(double)> set;  // a moved knob; the setter decides what is stored
        std::function<QString()> label;
    };
    SettingsSliderBlock(double minimum, double maximum, int labelWidth, Binding binding, QWidget* parent = nullptr);

    // Reads the knob and the label again from the binding.
    void refresh();
    double value() const;
    // As a drag to `value` would.
    void moveTo(double value);
    QSlider* slider() const { return slider_; }
    QLabel* label() const { return label_; }

private:
    int position(double value) const;
    double minimum_, maximum_;
    Binding binding_;
    QSlider* slider_;
    QLabel* label_;
};

}  // namespace tekstush
