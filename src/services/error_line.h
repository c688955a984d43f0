#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

#include <optional>

namespace corvane {

// The error line of the receive tab: the last failure the user must see,
// shown instead of the receiving status until it is replaced or cleared.
class ErrorLine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ErrorLine)
public:
    explicit ErrorLine(QObject *parent = nullptr);

    const std::optional<QString> &text() const { return m_text; }
    void show(const QString &text);
    // Shows text for passingDuration; an error shown meanwhile stays.
    void showPassing(const QString &text);
    void clear();

    std::chrono::milliseconds passingDuration{15000};

Q_SIGNALS:
    void changed();

private:
    void set(std::optional<QString> text);

    std::optional<QString> m_text;
    QTimer m_passingTimer;
    std::optional<QString> m_passing;
};

} // namespace corvane
