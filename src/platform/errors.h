#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace corvane {

// Base of every error the application raises itself; text() is its text form
// as it lands in log lines and error lines.
class Error : public std::exception
{
public:
    ~Error() override = default;
    virtual QString text() const = 0;
    const char *what() const noexcept override;

protected:
    void cacheWhat();

private:
    QByteArray m_what;
};

// The one error type for failures reported by a platform service (Bluetooth,
// D-Bus, preferences, processes, files, network): a code, an optional message
// and optional details.
class PlatformError : public Error
{
public:
    explicit PlatformError(QString code, std::optional<QString> message = {}, std::optional<QString> details = {});

    const QString &code() const { return m_code; }
    const std::optional<QString> &message() const { return m_message; }
    const std::optional<QString> &details() const { return m_details; }

    QString text() const override;

private:
    QString m_code;
    std::optional<QString> m_message;
    std::optional<QString> m_details;
};

// A platform failure of the file system: distinguishable from other platform
// errors because saving falls back to the temporary folder only for these.
class FileSystemError final : public PlatformError
{
public:
    FileSystemError(QString message, QString path);
};

// The application's own failures of state ("HOME is missing", "no transfer
// characteristic"): the fixed prefix followed by the message.
inline constexpr auto kStateErrorPrefix = "Bad state: ";

class StateError final : public Error
{
public:
    explicit StateError(QString message);
    const QString &message() const { return m_message; }
    QString text() const override;

private:
    QString m_message;
};

// An awaited operation that did not finish within its time limit.
class TimeoutError final : public Error
{
public:
    TimeoutError(QString operation, int milliseconds);
    QString text() const override;

private:
    QString m_operation;
    int m_milliseconds;
};

// An operation that the user stopped before it ended.
class CancelledError final : public Error
{
public:
    explicit CancelledError(QString operation);
    QString text() const override;

private:
    QString m_operation;
};

// Text form of any caught error (what "the error's text" means in log lines).
QString errorText(const std::exception &error);

// The description that failure lines and failure replies put after their fixed
// text: for a platform error "PlatformError(code / message / details)" (absent
// parts left out), for any other error its text form.
QString describeError(const std::exception &error);

} // namespace corvane
