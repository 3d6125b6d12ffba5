#pragma once
// Controls several pages share: hot-key recorders bound to the preferences, parts rebuilt on changes and
// borderless symbol buttons.

#include "Core/Settings/AppSettings.h"
#include "Core/Welcome/WelcomeSteps.h"
#include "UI/Settings/SettingsForm.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

class HotKeyRecorderView;
struct SettingsPageContext;

using HotKeyPreference = Preference<std::optional<HotKey>> AppSettings::*;

// A recorder of the hot key in `preference` that pauses the program's keys while it records.
HotKeyRecorderView* recorder(HotKeyPreference preference, const SettingsPageContext& context, const char* name);

// Holds one widget made anew by `make` whenever what `track` reads changes; hidden while `make` gives none.
QWidget* rebuilt(const SettingsPageContext& context, std::function<void()> track, std::function<QWidget*()> make);

// A small secondary text: counts under lists.
QLabel* captionLabel(QWidget* parent = nullptr);

// A text field that grows with its lines from `minimum` to `maximum` and scrolls beyond; Alt+Return also
// starts a new line.
class GrowingTextEdit final : public QPlainTextEdit {
public:
    GrowingTextEdit(int minimum, int maximum, QWidget* parent = nullptr);
    int visibleLines() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fit();
    int wrappedLines() const;
    int min_, max_;
};

// The language model's row: what state it is in. The model is fetched and removed elsewhere.
// The language-model row over the store; `explainsPurpose` starts the not-downloaded subtitle with what the
// model is for.
QWidget* languageModelRow(const SettingsPageContext& context, bool explainsPurpose);
// `content`, shown while `shows` answers true; made once, so what the user does in it is never lost to a rebuild.
QWidget* shownWhile(QWidget* content, const SettingsPageContext& context, std::function<bool()> shows);
LanguageModelStatus languageModelStatus(const SettingsPageContext& context);
// Why a feature that needs the language model cannot use it now; none when it can.
std::optional<std::u16string> languageModelHint(const SettingsPageContext& context);

// The symbol drawn `size` points square in the palette's button text colour, or in `color`.
QIcon symbolIcon(std::string_view symbol, const QPalette& palette, int size,
                 std::optional<QColor> color = std::nullopt);
// A borderless button showing a symbol, with a tooltip.
QToolButton* symbolButton(std::string_view symbol, const QString& tooltip, QWidget* parent = nullptr);
void setSymbol(QToolButton* button, std::string_view symbol);

}  // namespace tekstush
