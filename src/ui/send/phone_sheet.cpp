/*
 * Builds a modal sheet at the bottom of a page, where the user picks one of the phones a scanner
 * reports. Signals from the scanner and the page model lead to refresh(), which redraws texts,
 * rows and buttons from the model and refits the panel. A click on a row goes through tap(), which
 * stores the choice; Send, Escape and a press on the scrim meet it at finish(). There m_finished
 * lets the first close through and turns refresh() and later closes into no-ops. Accessibility
 * classes present the sheet as a dialog and its rows as radio buttons.
 */
#include "ui/send/phone_sheet.h"

#include "services/send/phone_scanner.h"
#include "ui/page_model.h"
#include "ui/shared_widgets.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace corvane {

namespace {

constexpr int kMaximumPanelWidth = 500;
constexpr int kRowSpacing = 6;
const QColor kPlaceholderTint{0xFFF0F6F3};
const QColor kScrim{0, 0, 0, 96};

QString outlinedButtonStyle()
{
    return QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; border-radius: 10px;"
                          " padding: 0 10px; font-weight: bold; }"
                          " QPushButton:focus { border: 2px solid %3; }")
        .arg(theme::css(theme::ink), theme::css(theme::panelBorder), theme::css(theme::accentBlue));
}

// Besides the focus border this style carries a disabled look, which shows on Send while refresh()
// finds no choice.
QString filledButtonStyle()
{
    return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                          " padding: 0 10px; font-weight: bold; }"
                          " QPushButton:focus { border: 2px solid %2; }"
                          " QPushButton:disabled { background: #C9D3CF; color: #F7FAF8; }")
        .arg(theme::css(theme::seedGreen), theme::css(theme::accentBlue));
}

// A phone row as assistive technology sees it: a radio button, checked when
// it is the sheet's choice, whose actions do what a click does.
class PhoneRowAccessible final : public QAccessibleWidget
{
public:
    explicit PhoneRowAccessible(PhoneDeviceRow *row)
        : QAccessibleWidget(row, QAccessible::RadioButton)
    {
    }

    // The checked flag comes from isSelected(), the value refresh() last gave the row, so a screen
    // reader and the painted mark agree.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = row()->isSelected();
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    // Toggle and press both end in click(), which raises the same clicked signal that the sheet
    // turns into tap(). Other names stay with the base class.
    void doAction(const QString &name) override
    {
        if (name == toggleAction() || name == pressAction())
            row()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    PhoneDeviceRow *row() const { return static_cast<PhoneDeviceRow *>(widget()); }
};

// The sheet is announced as a dialog named by its title.
QAccessibleInterface *sheetAccessible(const QString &className, QObject *object)
{
    // The names compared below are those Q_OBJECT records, namespace included, and a match is what
    // makes the static_cast valid. Returning nullptr leaves the object to Qt's other factories.
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("corvane::PhoneSheet"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Dialog);
    if (className == QLatin1String("corvane::PhoneDeviceRow"))
        return new PhoneRowAccessible(static_cast<PhoneDeviceRow *>(object));
    return nullptr;
}

} // namespace

// A small turning arc: the sheet is still looking for phones.
class Spinner final : public QWidget
{
public:
    explicit Spinner(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(22, 22);
        m_turn.setStartValue(0);
        m_turn.setEndValue(360);
        m_turn.setDuration(900);
        m_turn.setLoopCount(-1);
        QObject::connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { QWidget::update(); });
    }

protected:
    // The animation loops without end, so it is tied to visibility: a hidden spinner causes no
    // repaints. The sheet needs no start or stop call, setVisible() is enough.
    void showEvent(QShowEvent *) override { m_turn.start(); }
    void hideEvent(QHideEvent *) override { m_turn.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::seedGreen, 2.5, Qt::SolidLine, Qt::RoundCap));
        const int angle = m_turn.currentValue().toInt();
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. The
        // negated start makes the arc turn clockwise: at angle 90 it starts at -1440, which is six
        // o'clock. The span stays at 270 degrees, a three-quarter circle.
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle * 16, 270 * 16);
    }

private:
    QVariantAnimation m_turn;
};

PhoneDeviceRow::PhoneDeviceRow(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// Takes the state refresh() worked out for this row and asks for a repaint. The name hides
// QWidget::update(), so the repaint has to be requested with the qualified call. A selected row
// labelled "Phone A" with the text "selected" gets the accessible name "Phone A, selected".
void PhoneDeviceRow::update(const QString &label, bool selected, const QString &selectedText)
{
    m_label = label;
    m_selected = selected;
    m_selectedText = selectedText;
    setAccessibleName(selected ? label + QStringLiteral(", ") + selectedText : label);
    setToolTip(label);
    QWidget::update();
}

QSize PhoneDeviceRow::sizeHint() const
{
    return {240, kHeight};
}

QSize PhoneDeviceRow::minimumSizeHint() const
{
    return {80, kHeight};
}

void PhoneDeviceRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on the outline, so the widest border, 2 pixels, reaches 1 pixel outwards.
    // The inset of 1 keeps it from being clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPen border(m_selected ? theme::seedGreen : theme::panelBorder, m_selected ? 1.5 : 1.0);
    // Focus wins over selection for the border; the fill and the mark still show that the row is
    // selected.
    if (hasFocus())
        border = QPen(theme::accentBlue, 2.0);
    painter.setPen(border);
    painter.setBrush(m_selected ? theme::selectedTint : QColor(Qt::white));
    painter.drawRoundedRect(box, 10, 10);

    const QColor markColor = m_selected ? theme::seedGreen : theme::mutedGrey;
    const QString mark = m_selected ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked");
    painter.drawPixmap(QRect(12, (height() - 20) / 2, 20, 20), theme::icon(mark, markColor, 20).pixmap(20, 20));
    painter.drawPixmap(QRect(40, (height() - 20) / 2, 20, 20),
                       theme::icon(QStringLiteral("smartphone"), theme::ink, 20).pixmap(20, 20));

    QFont font = this->font();
    font.setBold(m_selected);
    const QFontMetrics metrics(font);
    // The right edge left for the label. In a selected row 240 wide with a text of 50, the text
    // runs from 178 to 228 and the label must end at 170, which leaves it 102 pixels from x = 68.
    int right = width() - 12;
    if (m_selected) {
        QFont small = this->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        small.setBold(true);
        const int textWidth = QFontMetrics(small).horizontalAdvance(m_selectedText);
        painter.setFont(small);
        painter.setPen(theme::seedGreen);
        painter.drawText(QRect(right - textWidth, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignRight, m_selectedText);
        right -= textWidth + 8;
    }
    painter.setFont(font);
    painter.setPen(theme::ink);
    // The mark takes 12 to 32 and the phone icon 40 to 60; a further gap of 8 gives 68. In a very
    // narrow row right can fall below this, hence the max with 0.
    const int left = 68;
    painter.drawText(QRect(left, 0, std::max(0, right - left), height()), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(m_label, Qt::ElideRight, std::max(0, right - left)));
}

// The initialisers run in the order the header declares the members, and many take an earlier one
// as parent: the panel comes before its labels, the list before its content, the placeholder
// before its spinner. Moving a declaration can hand an unset pointer to a child. Qt's parent links
// own the widgets, so the destructor has nothing to delete.
PhoneSheet::PhoneSheet(const PageModel &model, std::optional<DiscoveredPhone> choice, QWidget *page)
    : QWidget(page)
    , m_model(&model)
    , m_choice(std::move(choice))
    , m_panel(new QFrame(this))
    , m_title(new QLabel(m_panel))
    , m_subtitle(new QLabel(m_panel))
    , m_list(new QScrollArea(m_panel))
    , m_listContent(new QWidget(m_list))
    , m_listLayout(new QVBoxLayout(m_listContent))
    , m_placeholder(new QFrame(m_panel))
    , m_spinner(new Spinner(m_placeholder))
    , m_phoneIcon(iconLabel(QStringLiteral("smartphone"), theme::mutedGrey, 22, m_placeholder))
    , m_placeholderText(new QLabel(m_placeholder))
    , m_search(new QPushButton(m_panel))
    , m_send(new QPushButton(m_panel))
{
    // A function-local static is initialised once per process, so further sheets do not install
    // the factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(sheetAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled)

    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_panel->setObjectName(QStringLiteral("phoneSheetPanel"));
    m_panel->setStyleSheet(QStringLiteral("QFrame#phoneSheetPanel { background: white; border-top-left-radius: 16px;"
                                          " border-top-right-radius: 16px; }"));
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(20, 18, 20, 20);
    layout->setSpacing(12);

    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    m_title->setFont(titleFont);
    m_subtitle->setWordWrap(true);
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::mutedGrey)));
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);

    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(kRowSpacing);
    // The stretch stays last: refresh() inserts a row at index m_rows.size(), which is just where
    // the stretch stands, so rows pile up from the top and spare height gathers below them.
    m_listLayout->addStretch(1);
    m_list->setWidget(m_listContent);
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFocusPolicy(Qt::NoFocus); // the rows are the stops
    m_list->viewport()->setAutoFillBackground(false);
    m_listContent->setAutoFillBackground(false);
    layout->addWidget(m_list);

    m_placeholder->setObjectName(QStringLiteral("phoneSheetPlaceholder"));
    m_placeholder->setStyleSheet(QStringLiteral("QFrame#phoneSheetPlaceholder { background: %1; border-radius: 10px; }")
                                     .arg(theme::css(kPlaceholderTint)));
    auto *placeholderLayout = new QHBoxLayout(m_placeholder);
    placeholderLayout->setContentsMargins(14, 16, 14, 16);
    placeholderLayout->setSpacing(10);
    placeholderLayout->addWidget(m_spinner);
    placeholderLayout->addWidget(m_phoneIcon);
    m_placeholderText->setWordWrap(true);
    m_placeholderText->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::mutedGrey)));
    placeholderLayout->addWidget(m_placeholderText, 1);
    layout->addWidget(m_placeholder);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    for (QPushButton *button : {m_search, m_send}) {
        button->setMinimumHeight(42);
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button, 1);
    }
    m_search->setStyleSheet(outlinedButtonStyle());
    m_send->setStyleSheet(filledButtonStyle());
    m_send->setIcon(theme::icon(QStringLiteral("send"), Qt::white, 18));
    layout->addLayout(buttons);
    connect(m_search, &QPushButton::clicked, this, &PhoneSheet::searchToggleRequested);
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (m_choice)
            finish(m_choice);
    });

    // No layout places the sheet in the page, so it watches the page's resize events and follows
    // in eventFilter().
    page->installEventFilter(this);
    // The scan at once, everything else with the page.
    connect(&model.scanner(), &PhoneScanner::changed, this, &PhoneSheet::refresh);
    connect(&model, &PageModel::changed, this, &PhoneSheet::refresh);
    refresh();
    fitToPage();
}

PhoneSheet::~PhoneSheet() = default;

void PhoneSheet::refresh()
{
    // m_model is a QPointer and turns null if the page model is destroyed first. After finish()
    // the sheet stays as it was, whatever the scanner still reports.
    if (!m_model || m_finished)
        return;
    const PhoneScanner &scanner = m_model->scanner();
    const AppText text = m_model->text();
    m_title->setText(text(QStringLiteral("choosePhone")));
    m_subtitle->setText(text(scanner.isScanning() ? QStringLiteral("searchingPhone") : QStringLiteral("phoneSearchHelp")));
    setAccessibleName(m_title->text());
    setAccessibleDescription(m_subtitle->text());

    const QList<DiscoveredPhone> &phones = scanner.phones();
    // Rows form a pool that grows to the longest list seen so far. When phones drop out the
    // surplus rows are hidden below and used again later, so widgets and connections are made once
    // per position.
    if (m_rows.size() < phones.size()) {
        while (m_rows.size() < phones.size()) {
            auto *row = new PhoneDeviceRow(m_listContent);
            const qsizetype index = m_rows.size();
            // The row remembers its position, not a phone, because refresh() may put another phone
            // in it. The phone is looked up at the time of the click, and the bounds check covers
            // a list that has become shorter.
            connect(row, &QAbstractButton::clicked, this, [this, index] {
                if (m_model && index < m_model->scanner().phones().size())
                    tap(m_model->scanner().phones().at(index));
            });
            m_listLayout->insertWidget(static_cast<int>(index), row);
            m_rows.append(row);
        }
        // New rows join the focus chain at its end: put them back above the buttons.
        for (qsizetype i = 1; i < m_rows.size(); ++i)
            QWidget::setTabOrder(m_rows[i - 1], m_rows[i]);
        QWidget::setTabOrder(m_rows.constLast(), m_search);
        QWidget::setTabOrder(m_search, m_send);
    }
    const QString selectedText = text(QStringLiteral("selected"));
    // Row i shows phone i. The mark is found with samePhone() and not by position, so it moves
    // along when the scanner's order changes.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const bool shown = i < phones.size();
        m_rows[i]->setVisible(shown);
        if (shown)
            m_rows[i]->update(scanner.label(phones[i]), m_choice && m_choice->samePhone(phones[i]), selectedText);
    }
    m_list->setVisible(!phones.isEmpty());
    // A row counts 48 plus 6 of spacing: three phones make 162, while five make 270, which is cut
    // to 260 so that the list scrolls.
    const int rowsHeight = static_cast<int>(phones.size()) * (PhoneDeviceRow::kHeight + kRowSpacing);
    m_list->setFixedHeight(std::min(rowsHeight, kMaximumListHeight));

    // List and placeholder take turns: one is shown when there are phones, the other when there
    // are none. Inside the placeholder the spinner stands for a running scan and the phone icon
    // for a stopped one.
    m_placeholder->setVisible(phones.isEmpty());
    m_spinner->setVisible(scanner.isScanning());
    m_phoneIcon->setVisible(!scanner.isScanning());
    m_placeholderText->setText(text(QStringLiteral("searchingReceiver")));
    m_spinner->setAccessibleName(m_placeholderText->text());

    // Icons are drawn anew only when the button's look changes.
    const QString searchKey = scanner.isScanning() ? QStringLiteral("stopSearch") : QStringLiteral("searchAgain");
    // The text key doubles as the record of which icon the button has, since both depend on
    // whether a scan runs. The label is set on each refresh regardless, as the language of the
    // texts may differ.
    if (m_searchLook != searchKey) {
        m_searchLook = searchKey;
        m_search->setIcon(theme::icon(scanner.isScanning() ? QStringLiteral("bluetooth_disabled")
                                                              : QStringLiteral("bluetooth_searching"),
                                      theme::ink, 18));
    }
    m_search->setText(text(searchKey));
    m_send->setText(text(QStringLiteral("send")));
    m_send->setEnabled(m_choice.has_value());
    // New texts and a new list height change the height the panel wants, so fitting comes last.
    fitToPage();
}

// Picking a row both selects it and closes the sheet. refresh() has to run before finish(),
// because it returns at once when m_finished is set and the row would not get its mark.
void PhoneSheet::tap(const DiscoveredPhone &phone)
{
    if (m_finished || !m_model)
        return;
    m_choice = phone;
    refresh();
    finish(phone);
}

void PhoneSheet::dismiss()
{
    finish(std::nullopt);
}

// The one way out, with or without a phone. The flag is set before hide() and the signal, so a
// receiver that calls dismiss() in return does not set off a second finished().
void PhoneSheet::finish(std::optional<DiscoveredPhone> phone)
{
    if (m_finished)
        return;
    m_finished = true;
    hide();
    Q_EMIT finished(phone);
}

// Lays the sheet over the whole page and the panel along its bottom edge, centred. On a page of
// 800 by 600 with a wanted height of 340, the panel is 500 wide at x = 150, y = 260; a page
// narrower than 500 is filled from side to side.
void PhoneSheet::fitToPage()
{
    const QWidget *page = parentWidget();
    if (!page)
        return;
    setGeometry(page->rect());
    const int width = std::min(page->width(), kMaximumPanelWidth);
    m_panel->setFixedWidth(width);
    QLayout *layout = m_panel->layout();
    // Wrapped labels grow taller as the panel gets narrower, so the height is asked for this very
    // width. The plain size hint serves a layout without that dependency.
    const int wanted = layout->hasHeightForWidth() ? layout->heightForWidth(width) : layout->sizeHint().height();
    const int height = std::min(wanted, page->height());
    m_panel->setGeometry((page->width() - width) / 2, page->height() - height, width, height);
}

bool PhoneSheet::event(QEvent *event)
{
    if (event->type() == QEvent::Show)
        fitToPage();
    return QWidget::event(event);
}

// Reacts to the page's resize and passes the event on, so the page still handles it itself.
bool PhoneSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitToPage();
    return QWidget::eventFilter(watched, event);
}

void PhoneSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kScrim);
}

// Presses that the panel's labels ignore also arrive here and do nothing. The base class is not
// called, as it would ignore the event and let the press travel on to the page under the sheet.
void PhoneSheet::mousePressEvent(QMouseEvent *event)
{
    // A tap on the scrim, outside the panel, dismisses the sheet.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
}

// The sheet takes no focus itself; keys reach it when the focused control leaves them unhandled.
void PhoneSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PhoneSheet::focusNextPrevChild(bool next)
{
    // Modal: Tab and Shift+Tab go round the sheet's own controls.
    QWidget *start = focusWidget() && m_panel->isAncestorOf(focusWidget()) ? focusWidget() : m_panel;
    QWidget *candidate = start;
    // Qt's focus chain is a ring through the whole window, so widgets outside the panel are
    // stepped over, as are hidden pool rows and a disabled Send. With Send disabled, Tab from the
    // search button comes round to the first row. The test also covers the start itself, so a lone
    // control keeps the focus.
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (m_panel->isAncestorOf(candidate) && candidate->isVisible() && candidate->isEnabled()
            && (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate != start);
    // Even with no control to go to, Tab counts as handled; false would let the focus leave the
    // sheet.
    return true;
}

} // namespace corvane
