/*
 * Asks for folders and files without a nested event loop: open() returns at once, and the
 * coroutine waits for finished while the dialog lives in its frame. A cancelled dialog gives
 * nullopt for a folder and an empty list for files.
 */
#include "app/file_dialog_folder_picker.h"

#include <QFileDialog>

#include <QCoro/QCoroSignal>

namespace corvane {

QCoro::Task<std::optional<QString>> FileDialogFolderPicker::pickFolder(std::optional<QString> initialDirectory)
{
    // Without an initial directory the string is empty, which leaves the starting place to Qt.
    QFileDialog dialog(m_parent, QString(), initialDirectory.value_or(QString()));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.open();
    const int result = co_await qCoro(&dialog, &QDialog::finished);
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog.selectedFiles().constFirst();
}

QCoro::Task<QStringList> FileDialogFolderPicker::pickFiles(QString initialDirectory)
{
    QFileDialog dialog(m_parent, QString(), initialDirectory);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.open();
    const int result = co_await qCoro(&dialog, &QDialog::finished);
    if (result != QDialog::Accepted)
        co_return QStringList();
    co_return dialog.selectedFiles();
}

} // namespace corvane
