#pragma once

#include "platform/folder_picker.h"

#include <QPointer>
#include <QWidget>

namespace corvane {

// The native folder and file chooser (QFileDialog), opened window-modal over parent.
class FileDialogFolderPicker final : public FolderPicker
{
public:
    void setParentWindow(QWidget *parent) { m_parent = parent; }
    QCoro::Task<std::optional<QString>> pickFolder(std::optional<QString> initialDirectory) override;
    QCoro::Task<QStringList> pickFiles(QString initialDirectory) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace corvane
