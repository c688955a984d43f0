#pragma once

#include "pages/receiver_home_page/app_text.h"

#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace corvane {

// One option of the selector: a radio mark and its label; the current mode's
// option is highlighted.
class TransferModeOption final : public QAbstractButton
{
    Q_OBJECT
public:
    TransferModeOption(QString mode, QWidget *parent = nullptr);
    const QString &mode() const { return m_mode; }
    void update(const QString &label, const QString &currentMode);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    QString m_mode;
    bool m_current = false;
};

// "Standard Bluetooth" and "Fast Wi-Fi" side by side, wrapping when narrow.
class TransferModeSelector final : public QWidget
{
    Q_OBJECT
public:
    explicit TransferModeSelector(QWidget *parent = nullptr);
    void update(const QString &currentMode, const AppText &text);
    TransferModeOption *option(const QString &mode) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void modeChosen(const QString &mode);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutOptions(int width);
    TransferModeOption *m_standard;
    TransferModeOption *m_fast;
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
