#pragma once

#include "desktop/file_opener.h"

#include <QDBusConnection>
#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>

class OrgFreedesktopFileManager1Interface;

namespace corvane {

// Opens files through QDesktopServices; shows them selected in the session's
// file manager (org.freedesktop.FileManager1), or opens their folder when no
// file manager answers.
class DesktopFileOpener final : public QObject, public FileOpener
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopFileOpener)
public:
    explicit DesktopFileOpener(const QDBusConnection &bus, QObject *parent = nullptr);
    ~DesktopFileOpener() override;

    void open(const QString &path) override;
    void showInFolder(const QString &path) override;

private:
    QCoro::Task<> showItem(QString path);

    std::unique_ptr<OrgFreedesktopFileManager1Interface> m_fileManager;
};

} // namespace corvane
