#pragma once

#include "core/app_text.h"

#include <QWidget>

class QLabel;

namespace corvane {

class ElidedLabel;
class IconButton;

// Workspace icon, the "workspace" label, the folder path (cut with an ellipsis)
// and the button that opens the folder picker.
class WorkspaceFolderBar final : public QWidget
{
    Q_OBJECT
public:
    explicit WorkspaceFolderBar(QWidget *parent = nullptr);
    void update(const QString &pathText, const AppText &text);

    ElidedLabel *pathLabel() const { return m_path; }
    IconButton *changeButton() const { return m_change; }

private:
    QLabel *m_caption;
    ElidedLabel *m_path;
    IconButton *m_change;
};

} // namespace corvane
