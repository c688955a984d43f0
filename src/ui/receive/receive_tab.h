#pragma once

#include "core/received_file.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace corvane {

class AppText;
class ElidedLabel;
class IconButton;
class ItemList;
class MutedSingleLine;
class PageModel;
class SectionCaption;
class StatusLine;
class StatusText;
class Switch;

// The progress of whichever transfer runs: status line, bar, speed and time
// left while it runs, and the label. The bar is named by the status line.
class TransferProgressBlock final : public QWidget
{
    Q_OBJECT
public:
    explicit TransferProgressBlock(QWidget *parent = nullptr);
    void update(bool active, double value, const QString &status, const QString &label);
    // "1.2 MB/s · 0:03 left"; empty hides it.
    void setRate(const QString &rate);
    // The Cancel button of a running send: shown while one runs, disabled
    // once pressed.
    void updateCancel(bool shown, bool enabled, const QString &text);
    // The file a send is on ("photo.jpg · 2 of 3"); empty hides it.
    void setFileLine(const QString &line);

    QProgressBar *bar() const { return m_bar; }
    QLabel *label() const { return m_label; }
    QLabel *rateLabel() const { return m_rate; }
    StatusLine *statusLine() const { return m_status; }
    QPushButton *cancelButton() const { return m_cancel; }
    StatusText *fileLine() const { return m_fileLine; }

Q_SIGNALS:
    void cancelRequested();

private:
    StatusLine *m_status;
    StatusText *m_fileLine;
    QProgressBar *m_bar;
    QLabel *m_rate;
    QLabel *m_label;
    QPushButton *m_cancel;
    std::optional<bool> m_active;
};

// One received file: document icon, bold name (cut in the middle), size. It
// takes focus; Enter or a double click opens the file, and its context menu
// offers "Open" and "Show in folder". Its accessible name is "name, size".
class ReceivedFileRow final : public QWidget
{
    Q_OBJECT
public:
    explicit ReceivedFileRow(QWidget *parent = nullptr);
    void update(const ReceivedFile &file, const AppText &text);
    QString name() const;
    const ReceivedFile &file() const { return m_file; }
    QLabel *sizeLabel() const { return m_size; }
    QMenu *menu() const { return m_menu; }

    void activate();
    // Pops the context menu up at pos (row coordinates) without waiting for it.
    void showMenu(QPoint pos);

Q_SIGNALS:
    void openRequested(const QString &path);
    void showInFolderRequested(const QString &path);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    ElidedLabel *m_name;
    QLabel *m_size;
    QMenu *m_menu;
    QAction *m_open;
    QAction *m_showInFolder;
    ReceivedFile m_file;
};

// Receiving status, the Wi-Fi row, start at login, and the five newest files.
class ReceiveTab final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRecentRows = 5;

    explicit ReceiveTab(QWidget *parent = nullptr);
    void update(const PageModel &page);

    StatusLine *statusLine() const { return m_status; }
    MutedSingleLine *incomingLine() const { return m_incoming; }
    ElidedLabel *wifiName() const { return m_wifiName; }
    QLabel *modeWord() const { return m_modeWord; }
    IconButton *wifiRefreshButton() const { return m_wifiRefresh; }
    Switch *autoStartSwitch() const { return m_autoStart; }
    QList<ReceivedFileRow *> recentRows() const { return m_rows; }
    QLabel *noFilesLabel() const { return m_noFiles; }

Q_SIGNALS:
    void wifiRefreshRequested();
    void autoStartToggled(bool enabled);
    void openFileRequested(const QString &path);
    void showInFolderRequested(const QString &path);

private:
    StatusLine *m_status;
    MutedSingleLine *m_incoming;
    ElidedLabel *m_wifiName;
    QLabel *m_modeWord;
    IconButton *m_wifiRefresh;
    QLabel *m_autoStartText;
    Switch *m_autoStart;
    SectionCaption *m_recentCaption;
    QLabel *m_noFiles;
    ItemList *m_recentList; // the rows, as a list named by the caption
    QList<ReceivedFileRow *> m_rows;
};

} // namespace corvane
