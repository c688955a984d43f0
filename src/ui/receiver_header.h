#pragma once

#include "core/language.h"

#include "core/app_text.h"

#include <QToolButton>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;

namespace corvane {

class ElidedLabel;
class IconButton;
class StatusText;

// The globe button with the current language's short label; its menu lists the
// four languages with a check mark before the current one.
class LanguageMenu final : public QToolButton
{
    Q_OBJECT
public:
    explicit LanguageMenu(QWidget *parent = nullptr);
    void update(Language language, const AppText &text);

Q_SIGNALS:
    void languageChosen(corvane::Language language);

private:
    QMenu *m_menu;
    Language m_language = Language::Korean;
};

// Logo, title and subtitle, the Bluetooth status when it is not on, the
// language menu and the three icon buttons. The receive toggle is a switch:
// checked while receiving, named once ("pcReceiving"), its tooltip saying what
// a press does; a press asks for the change, and the check follows the state.
class ReceiverHeader final : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        QString bluetoothStatusText;
        bool receiving = false;
        bool bluetoothOn = false;
        bool startingOrStopping = false;
        Language language = Language::Korean;
    };

    explicit ReceiverHeader(QWidget *parent = nullptr);
    void update(const Inputs &inputs, const AppText &text);

    LanguageMenu *languageMenu() const { return m_languageMenu; }
    IconButton *receiveToggle() const { return m_receiveToggle; }
    IconButton *settingsButton() const { return m_settingsButton; }
    IconButton *refreshButton() const { return m_refreshButton; }
    QLabel *statusLabel() const;

private:
    QLabel *m_logo;
    ElidedLabel *m_title;
    QLabel *m_subtitle;
    StatusText *m_status;
    LanguageMenu *m_languageMenu;
    IconButton *m_receiveToggle;
    IconButton *m_settingsButton;
    IconButton *m_refreshButton;
};

} // namespace corvane
