/*
 * Builds a message box whose icon, texts and buttons follow the kind of outcome, then shows it
 * without waiting for an answer. The function returns while the box is still open, and what the
 * user does arrives later through the box's signals.
 */
#include "UI/Updates/UpdateWindow.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace tekstush {

QMessageBox* showUpdateWindow(const UpdateCheckOutcome& outcome, const std::string& currentVersion,
                              std::function<void()> closed) {
    auto* box = new QMessageBox();
    // The box has no parent to free it, so closing does; the returned pointer must not be used
    // after that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Обновление Текстуша"));
    const QString current = QString::fromStdString(currentVersion);
    switch (outcome.kind) {
        case UpdateCheckOutcome::Kind::available: {
            // An outcome without an item still opens the box, from a default item.
            const UpdateItem item = outcome.item.value_or(UpdateItem{});
            box->setIcon(QMessageBox::Information);
            box->setText(QStringLiteral("Доступна версия %1").arg(QString::fromStdString(item.displayVersionString)));
            box->setInformativeText(QStringLiteral("Сейчас установлена версия %1.").arg(current));
            // Without a page address there is nothing to open, and the button to put it off is the
            // only one.
            if (item.infoURL) {
                auto* open = box->addButton(QStringLiteral("Открыть страницу"), QMessageBox::AcceptRole);
                const QUrl url(QString::fromStdString(*item.infoURL));
                // The address is captured by value, since the click comes after this function has
                // returned.
                QObject::connect(open, &QPushButton::clicked, box, [url] { QDesktopServices::openUrl(url); });
            }
            box->addButton(QStringLiteral("Позже"), QMessageBox::RejectRole);
            break;
        }
        case UpdateCheckOutcome::Kind::upToDate:
            box->setIcon(QMessageBox::Information);
            box->setText(QStringLiteral("У вас последняя версия Текстуша"));
            box->setInformativeText(QStringLiteral("Установлена версия %1.").arg(current));
            box->addButton(QMessageBox::Ok);
            break;
        case UpdateCheckOutcome::Kind::failed:
            box->setIcon(QMessageBox::Warning);
            box->setText(QStringLiteral("Не удалось проверить обновления"));
            box->setInformativeText(QString::fromStdString(outcome.message));
            box->addButton(QMessageBox::Ok);
            break;
    }
    // Runs whichever button ended the dialog; the result code is ignored, and an empty callback is
    // allowed.
    QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)](int) {
        if (closed) closed();
    });
    // Set before show(), because changing the modality of a window already visible has no effect.
    box->setModal(false);
    box->show();
    box->raise();
    box->activateWindow();
    return box;
}

}  // namespace tekstush
