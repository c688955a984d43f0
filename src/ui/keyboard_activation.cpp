/*
 * Turns a plain Enter or Return on a focused button into a click, by means of one event filter on
 * the application object, which sees a key press before the widget it is meant for.
 */
#include "ui/keyboard_activation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>

namespace corvane {

namespace {

QPointer<KeyboardActivation> g_activation;

bool isEnter(const QKeyEvent &event)
{
    const bool key = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    // Keypad Enter arrives with KeypadModifier set, so that bit is masked out; Ctrl+Enter still
    // fails. Auto-repeats are refused, so a held key clicks once.
    return key && !event.isAutoRepeat() && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

void KeyboardActivation::install(QApplication &application)
{
    if (g_activation)
        return;
    g_activation = new KeyboardActivation(&application);
    application.installEventFilter(g_activation);
}

KeyboardActivation::KeyboardActivation(QObject *parent)
    : QObject(parent)
{
}

bool KeyboardActivation::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !isEnter(*static_cast<QKeyEvent *>(event)))
        return false;
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button) || !button->hasFocus()
        || !button->isEnabled())
        return false;
    button->click();
    // True ends the event here, so the button does not also handle the key.
    return true;
}

} // namespace corvane
