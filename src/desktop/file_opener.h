#pragma once

#include <QString>

namespace corvane {

// Hands a received file to the desktop: the user's application for it, or the
// file manager. Neither waits for the outcome nor reports a failure: there is
// nothing the application could do about either.
class FileOpener
{
public:
    virtual ~FileOpener() = default;
    virtual void open(const QString &path) = 0;
    // The file selected in its folder, or at least the folder.
    virtual void showInFolder(const QString &path) = 0;
};

} // namespace corvane
