#pragma once

#include "models/received_file.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace corvane {

class ElidedLabel;
class IconButton;
class MutedSingleLine;
class ReceiverHomePageState;
class SectionCaption;
class StatusLine;
class Switch;

// The progress of whichever transfer runs: status line, bar and label.
class TransferProgressBlock final : public QWidget
{
    Q_OBJECT
public:
    explicit TransferProgressBlock(QWidget *parent = nullptr);
    void update(bool active, double value, const QString &status, const QString &label);
    // The Cancel button of a running send: shown while one runs, disabled
    // once pressed.
    void updateCancel(bool shown, bool enabled, const QString &text);

    QProgressBar *bar() const { return m_bar; }
    QLabel *label() const { return m_label; }
    StatusLine *statusLine() const { return m_status; }
    QPushButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void cancelRequested();

private:
    StatusLine *m_status;
    QProgressBar *m_bar;
    QLabel *m_label;
    QPushButton *m_cancel;
    std::optional<bool> m_active;
};

// One received file: document icon, bold name (cut with an ellipsis), size.
class ReceivedFileRow final : public QWidget
{
    Q_OBJECT
public:
    explicit ReceivedFileRow(QWidget *parent = nullptr);
    void update(const ReceivedFile &file);
    QString name() const;

private:
    ElidedLabel *m_name;
    QLabel *m_size;
};

// Receiving status, the Wi-Fi row, start at login, and the five newest files.
class ReceiveTab final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRecentRows = 5;

    explicit ReceiveTab(QWidget *parent = nullptr);
    void update(const ReceiverHomePageState &state);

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
    QList<ReceivedFileRow *> m_rows;
};

} // namespace corvane
