#pragma once

#include <QWidget>

class QLabel;

namespace corvane {

// The veil over the page while files are dragged over the window: it says
// that dropping them adds them to the send list. It never takes the mouse.
class DropHint final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DropHint)
public:
    explicit DropHint(QWidget *parent);
    void setText(const QString &text);
    QLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
};

} // namespace corvane
