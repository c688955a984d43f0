#pragma once

#include <QObject>
#include <QString>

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
    void clear();

Q_SIGNALS:
    void changed();

private:
    void set(std::optional<QString> text);

    std::optional<QString> m_text;
};

} // namespace corvane
