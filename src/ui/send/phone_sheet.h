#pragma once

#include "platform/discovered_phone.h"

#include <QList>
#include <QPointer>
#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace corvane {

class PageModel;
class Spinner;

// One phone of the sheet: a radio mark, a phone icon, the label cut with an
// ellipsis and, when selected, the "selected" text; a selected row has a green
// border and a light green fill. Assistive technology sees a radio button
// named by the label (and the "selected" text) whose actions click it, as a
// tap or the Space key does; its mark follows the sheet's choice, never the
// tap itself.
class PhoneDeviceRow final : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 48;

    explicit PhoneDeviceRow(QWidget *parent = nullptr);
    void update(const QString &label, bool selected, const QString &selectedText);
    const QString &label() const { return m_label; }
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QString m_selectedText;
    bool m_selected = false;
};

// The phone sheet: a modal bottom sheet over the page that lists the phones
// of the running scan and hands back the one the user picks. It keeps one
// value of its own, the current choice; everything else it draws from the
// page model. Tapping the scrim or pressing Escape dismisses it without a
// phone; Tab stays inside it while it is open.
class PhoneSheet final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaximumListHeight = 260;

    PhoneSheet(const PageModel &model, std::optional<DiscoveredPhone> choice, QWidget *page);
    ~PhoneSheet() override;

    // Draws the sheet anew from the page model.
    void refresh();
    // Closes without a phone.
    void dismiss();

    const std::optional<DiscoveredPhone> &choice() const { return m_choice; }
    QLabel *title() const { return m_title; }
    QLabel *subtitle() const { return m_subtitle; }
    QList<PhoneDeviceRow *> rows() const { return m_rows; }
    QScrollArea *list() const { return m_list; }
    QWidget *placeholder() const { return m_placeholder; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *sendButton() const { return m_send; }
    QFrame *panel() const { return m_panel; }

Q_SIGNALS:
    // Once, when the sheet closes: the phone chosen, or none.
    void finished(std::optional<corvane::DiscoveredPhone> phone);
    // The search button: stop the scan that runs, or start one.
    void searchToggleRequested();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void tap(const DiscoveredPhone &phone);
    void finish(std::optional<DiscoveredPhone> phone);
    void fitToPage();

    QPointer<const PageModel> m_model;
    std::optional<DiscoveredPhone> m_choice;
    bool m_finished = false;
    QFrame *m_panel;
    QLabel *m_title;
    QLabel *m_subtitle;
    QScrollArea *m_list;
    QWidget *m_listContent;
    QVBoxLayout *m_listLayout;
    QWidget *m_placeholder;
    Spinner *m_spinner;
    QLabel *m_phoneIcon;
    QLabel *m_placeholderText;
    QPushButton *m_search;
    QPushButton *m_send;
    QList<PhoneDeviceRow *> m_rows;
    QString m_searchLook;
};

} // namespace corvane
