#pragma once
// The texts and sizes of the bug-report form that follow from the model: the attachment rows' subtitles
// and previews, the send button's title and tooltip, and the preview's height.

#include "Core/BugReport/BugReport.h"
#include "Core/Foundation/WebAddress.h"

#include <string>
#include <string_view>

namespace tekstush::BugReportFormTexts {

// "Текстуш 1.0 (57), Debian GNU/Linux 12 (6.1.0-18-amd64), X11": the system line names the system itself.
std::u16string systemSubtitle(const AppInfo& info);
// "Всё по умолчанию", else the number of stored values with its Russian plural.
std::u16string settingsSubtitle(const SettingsSnapshotMap& snapshot);
std::u16string settingsPreview(const SettingsSnapshotMap& snapshot);

// With no address to send to, the button saves the report as a file.
std::u16string sendTitle(bool hasSender);
std::u16string sendTooltip(std::u16string_view title, bool hasSender);
// Why the report goes to a file: the address is not set, not https, or wrongly written.
std::u16string noAddress(AddressFault fault);

// The preview popover's height: 15 points a line and 28 more, at most 320 (the text scrolls beyond).
int previewHeight(std::u16string_view text);

}  // namespace tekstush::BugReportFormTexts
