#pragma once
// Qt's own texts (the text fields' context menu, the dialog buttons) in the program's language.

class QCoreApplication;

namespace tekstush::QtTranslations {

// Loads Qt's Russian translations into the application; false when the files are not installed, and Qt's
// texts then stay English.
bool install(QCoreApplication& application);

}  // namespace tekstush::QtTranslations
