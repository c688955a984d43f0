#pragma once

#include "core/transfer_mode.h"

#include "core/transfer_mode.h"

#include "core/transfer_mode.h"

#include "core/app_text.h"

#include <QRadioButton>
#include <QWidget>

class QButtonGroup;
class QLabel;

namespace corvane {

// One option of the selector: a radio button drawn as a card with its mark and
// label; the current mode's option is highlighted.
class TransferModeOption final : public QRadioButton
{
    Q_OBJECT
public:
    TransferModeOption(TransferMode mode, QWidget *parent = nullptr);
    TransferMode mode() const { return m_mode; }
    void update(const QString &label, TransferMode currentMode);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    TransferMode m_mode;
};

// "Standard Bluetooth" and "Fast Wi-Fi" side by side, wrapping when narrow.
// One exclusive group: a click, Space, the arrow keys or an assistive tool's
// action on an option all choose its mode.
class TransferModeSelector final : public QWidget
{
    Q_OBJECT
public:
    explicit TransferModeSelector(QWidget *parent = nullptr);
    void update(TransferMode currentMode, const AppText &text);
    TransferModeOption *option(TransferMode mode) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void modeChosen(corvane::TransferMode mode);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutOptions(int width);
    TransferModeOption *m_standard;
    TransferModeOption *m_fast;
    QButtonGroup *m_group;
};

// The amber notice that the PC must be on the phone's Wi-Fi.
class WifiMatchNotice final : public QWidget
{
    Q_OBJECT
public:
    explicit WifiMatchNotice(QWidget *parent = nullptr);
    void update(const AppText &text);
    QString text() const;

private:
    QLabel *m_text;
};

} // namespace corvane
