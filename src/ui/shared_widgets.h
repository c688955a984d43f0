#pragma once

#include "ui/elision.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QAbstractButton>

class QHBoxLayout;
class QKeyEvent;
class QVBoxLayout;

namespace corvane {

// A white panel with rounded corners and a thin border; every framed area of
// the screen is one.
class CompactPanel final : public QFrame
{
    Q_OBJECT
public:
    explicit CompactPanel(int spacing = 12, QWidget *parent = nullptr);
    QVBoxLayout *content() const { return m_layout; }

private:
    QVBoxLayout *m_layout;
};

// A label whose text is cut with an ellipsis to the width it gets; the full
// text is its tooltip and its accessible name.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr, Elision elision = Elision::End);
    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateElision();
    QString m_fullText;
    Elision m_elision;
};

// A status text that screen readers are told about when it changes: its
// role is a status bar and its text its name, so a change is announced.
class StatusText final : public QLabel
{
    Q_OBJECT
public:
    explicit StatusText(QWidget *parent = nullptr);
    void setStatus(const QString &text);
};

// Icon and bold text (at most two lines) in one colour: error red, else accent
// blue when active, else muted grey.
class StatusLine final : public QWidget
{
    Q_OBJECT
public:
    explicit StatusLine(const QString &iconName, QWidget *parent = nullptr);
    void update(const QString &text, bool active, bool error);
    QString text() const;

private:
    QString m_iconName;
    QColor m_color; // invalid until the first update
    QLabel *m_icon;
    QLabel *m_text;
};

// A small icon and muted text on one line, cut with an ellipsis.
class MutedSingleLine final : public QWidget
{
    Q_OBJECT
public:
    MutedSingleLine(const QString &iconName, QWidget *parent = nullptr, Elision elision = Elision::End);
    void setText(const QString &text);
    QString text() const;

private:
    ElidedLabel *m_text;
};

// An accent-green icon and bold text.
class SectionCaption final : public QWidget
{
    Q_OBJECT
public:
    SectionCaption(const QString &iconName, QWidget *parent = nullptr);
    void setText(const QString &text);

private:
    QLabel *m_text;
};

// A square outlined icon button with a tooltip; its accessible name is the tooltip.
class IconButton final : public QToolButton
{
    Q_OBJECT
public:
    IconButton(const QString &iconName, int size, int iconSize, QWidget *parent = nullptr);
    void setIconColor(const QColor &color);
    void setIconName(const QString &iconName);
    void setToolTipText(const QString &text);
    const QString &iconName() const { return m_iconName; }
    const QColor &iconColor() const { return m_color; }

private:
    QString m_iconName;
    QColor m_color;
    int m_iconSize;
};

QLabel *iconLabel(const QString &iconName, const QColor &color, int size, QWidget *parent = nullptr);

// Shift+F10, which opens the context menu of the focused control from the
// keyboard (the Menu key arrives as a context menu event of its own).
bool isContextMenuKey(const QKeyEvent &event);

// A column of widgets that assistive technology sees as a list, named by its
// owner; its items are the widgets.
class ItemList final : public QWidget
{
    Q_OBJECT
public:
    explicit ItemList(QWidget *parent = nullptr);
    void addItem(QWidget *item);

private:
    QVBoxLayout *m_layout;
};

} // namespace corvane

namespace corvane {

// An on/off switch; its accessible name is set by its owner. The knob sits
// inside the track, and the off track is drawn in the control outline colour.
class Switch final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Switch(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace corvane
