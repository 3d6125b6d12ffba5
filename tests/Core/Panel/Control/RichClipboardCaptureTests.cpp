/*
 * Checks how the selection of the front application is read together with its formatting. A filled
 * primary selection is enough by itself; otherwise a copy shortcut is posted, the clipboard is
 * read and the user's content is put back. Two fake pasteboards and a fake application play the
 * desktop, and the suppression state shows whether a clipboard history would notice the detour.
 */
#include "Core/Panel/Control/RichClipboardCapture.h"

#include "Core/System/KeyboardSimulator.h"
#include "Platform/Fake/FakePasteboard.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

// Stands for the front application: on the copy shortcut it puts `copied` on the clipboard, or ignores it.
class CopyingApplication final : public KeyPoster {
public:
    explicit CopyingApplication(std::shared_ptr<FakePasteboard> clipboard) : clipboard_(std::move(clipboard)) {}
    // The clipboard changes before post() returns, so the copy is already there when the caller
    // goes on. With copied empty, only the keystroke is recorded.
    bool post(const std::vector<SyntheticKeyEvent>& events) override {
        posted.push_back(events);
        if (copied) clipboard_->setByOtherApplication({*copied});
        return true;
    }

    std::optional<PasteboardItem> copied;
    std::vector<std::vector<SyntheticKeyEvent>> posted;

private:
    std::shared_ptr<FakePasteboard> clipboard_;
};

// Members are built in this order: the service needs the clipboard and the suppression, and the
// capture needs the service and the application. The capture's lambda holds this, so a Fixture
// must not be copied or moved.
struct Fixture {
    std::shared_ptr<FakePasteboard> primary = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakePasteboard> clipboard = std::make_shared<FakePasteboard>();
    PasteboardSuppression suppression;
    PasteboardService service{clipboard, PasteboardServiceOptions{.suppression = &suppression}};
    CopyingApplication application{clipboard};
    bool terminal = false;
    RichClipboardCapture capture{primary, clipboard, &service, &application, [this] { return terminal; }};

    Fixture() { clipboard->setByOtherApplication({{{PasteboardTypes::plainText, "the user's own"}}}); }
};

const PasteboardItem richCopy = {{PasteboardTypes::plainText, "bold"}, {PasteboardTypes::html, "<b>bold</b>"}};

}  // namespace

TEST(RichClipboardCapture, ReadsThePrimarySelectionWithoutAKeystroke) {
    Fixture f;
    f.primary->setByOtherApplication({richCopy});
    auto result = f.capture.copySelection(54);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->plain, u"bold");
    EXPECT_EQ(result->html, "<b>bold</b>");
    EXPECT_TRUE(f.application.posted.empty());
}

TEST(RichClipboardCapture, CopiesAndPutsTheClipboardBackUnnoticed) {
    Fixture f;
    const auto before = f.clipboard->items();
    f.application.copied = richCopy;
    auto result = f.capture.copySelection(54);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->html, "<b>bold</b>");
    EXPECT_EQ(result->plain, u"bold");
    ASSERT_EQ(f.application.posted.size(), 1u);
    EXPECT_EQ(f.application.posted[0], KeyboardSimulator::commandKeyPress(54));
    // The user's clipboard again, and no change the history would record.
    EXPECT_EQ(f.clipboard->items(), before);
    EXPECT_FALSE(f.suppression.isSuppressed());
    // The watermark has reached the latest change count, so neither the copy nor the restore is
    // left over as a new change.
    EXPECT_GE(f.suppression.watermark(), f.clipboard->changeCount());
}

TEST(RichClipboardCapture, GivesUpOnAnApplicationThatIgnoresTheCopyAndNeverTypesIntoTerminals) {
    Fixture f;
    const auto before = f.clipboard->items();
    const int writes = f.clipboard->writeCount();
    EXPECT_FALSE(f.capture.copySelection(54));
    EXPECT_EQ(f.clipboard->items(), before);
    // Nothing was copied, so there is nothing to restore, and the clipboard isn't even rewritten
    // with its own content.
    EXPECT_EQ(f.clipboard->writeCount(), writes);
    EXPECT_FALSE(f.suppression.isSuppressed());

    f.terminal = true;
    f.application.copied = richCopy;
    f.application.posted.clear();
    EXPECT_FALSE(f.capture.copySelection(54));
    EXPECT_TRUE(f.application.posted.empty());
}
