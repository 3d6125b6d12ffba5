#include "UI/Kit/QtTranslations.h"

#include "Core/Foundation/Log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tekstush::QtTranslations {

bool install(QCoreApplication& application) {
    // The program speaks Russian whatever the system's language, so Qt's texts follow the program's, not the
    // system's: an English desktop would otherwise get English menus among Russian windows.
    auto* translator = new QTranslator(&application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        Log::app.error("Qt's Russian translations are not in {}", folder.toStdString());
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace tekstush::QtTranslations
