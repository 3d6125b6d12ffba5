/*
 * Opens and closes the bug-report window and routes its keys, while the draft itself lives in the
 * shared model. show() prepares the draft before it presents the view, so the form opens on its
 * final content. The view is held weakly: when it is gone, presenting and closing do nothing, but
 * the model is still updated.
 */
#include "Core/BugReport/BugReportWindowController.h"

#include "Core/BugReport/SettingsSnapshot.h"

#include <algorithm>

namespace tekstush {

namespace {

constexpr std::uint16_t returnKey = 36;
constexpr std::uint16_t keypadEnter = 76;

}  // namespace

int BugReportWindowController::openingHeight(std::optional<int> visibleHeight) {
    // A visible height of 1080 gives 800, and 700 gives 640; an unknown one gives 740. The minimum
    // is applied last and so wins on a very low screen.
    const int height = visibleHeight ? std::min(*visibleHeight - 60, 800) : 740;
    return std::max(height, minimumHeight);
}

std::shared_ptr<BugReportWindowController> BugReportWindowController::make(Dependencies dependencies) {
    return std::shared_ptr<BugReportWindowController>(new BugReportWindowController(std::move(dependencies)));
}

void BugReportWindowController::show(std::optional<std::int32_t> sourcePID) {
    auto& model = *d_.model;
    // An unfinished draft comes back untouched, with its original source application and any
    // failure shown; a blank or already sent one is replaced.
    if (model.draft.peek().isBlank() || model.phase.peek().kind == BugReportModel::Phase::Kind::sent) {
        BugReportDraft fresh;
        fresh.system = d_.system;
        if (sourcePID && d_.workspace) fresh.sourceApp = SourceApplication::make(*sourcePID, *d_.workspace);
        if (d_.defaults) fresh.settings = SettingsSnapshot::current(*d_.defaults, d_.personalKeys);
        model.startFresh(std::move(fresh));
    }
    if (auto view = view_.lock()) view->present();
}

void BugReportWindowController::cancel() {
    // Discarding renews the report's identity, so the result of a delivery still under way is
    // ignored by the model. close() alone keeps the draft.
    d_.model->discard();
    close();
}

void BugReportWindowController::close() {
    if (auto view = view_.lock()) view->close();
}

BugReportWindowController::KeyCommand BugReportWindowController::keyCommand(std::uint16_t keyCode,
                                                                            HotKeyModifiers modifiers,
                                                                            std::optional<char16_t> character) {
    // Ctrl must be the sole modifier among the low four bits; higher bits are masked off and do
    // not matter.
    if ((modifiers.rawValue & 0xF) != HotKeyModifiers::ctrl) return KeyCommand::none;
    if (keyCode == returnKey || keyCode == keypadEnter) return KeyCommand::send;
    // A key without a character compares unequal and falls through to none.
    if (character == u'w') return KeyCommand::close;
    return KeyCommand::none;
}

bool BugReportWindowController::handleKey(std::uint16_t keyCode, HotKeyModifiers modifiers,
                                          std::optional<char16_t> character) {
    switch (keyCommand(keyCode, modifiers, character)) {
        case KeyCommand::send:
            // Taken even when nothing can be sent: Ctrl+Enter never breaks a line in the description.
            d_.model->send();
            return true;
        case KeyCommand::close:
            close();
            return true;
        case KeyCommand::none:
            break;
    }
    return false;
}

}  // namespace tekstush
