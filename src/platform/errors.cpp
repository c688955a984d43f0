/*
 * Builds each error's text while it is constructed and keeps it as UTF-8, so that what() only
 * hands out a pointer. The constructors fill their fields first and then reach cacheWhat(), which
 * calls the virtual text(). errorText() and describeError() turn a caught exception back into a
 * QString.
 */
#include "platform/errors.h"

namespace corvane {

const char *Error::what() const noexcept
{
    // The pointer is valid only as long as this error object lives.
    return m_what.constData();
}

void Error::cacheWhat()
{
    m_what = text().toUtf8();
}

PlatformError::PlatformError(QString code, std::optional<QString> message, std::optional<QString> details)
    : m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
{
    // During construction the virtual text() resolves to this class, so a subclass that overrides
    // it must call cacheWhat() again in its own constructor.
    cacheWhat();
}

QString PlatformError::text() const
{
    QString result = QStringLiteral("PlatformError(") + m_code;
    if (m_message)
        result += QStringLiteral(" / ") + *m_message;
    if (m_details)
        result += QStringLiteral(" / ") + *m_details;
    return result + QLatin1Char(')');
}

// The path travels as the details: message "Disk full" and path "/tmp/a" give
// "PlatformError(file-system / Disk full / /tmp/a)".
FileSystemError::FileSystemError(QString message, QString path)
    : PlatformError(QStringLiteral("file-system"), std::move(message), std::move(path))
{
}

StateError::StateError(QString message)
    : m_message(std::move(message))
{
    cacheWhat();
}

QString StateError::text() const
{
    return QString::fromUtf8(kStateErrorPrefix) + m_message;
}

TimeoutError::TimeoutError(QString operation, int milliseconds)
    : m_operation(std::move(operation))
    , m_milliseconds(milliseconds)
{
    cacheWhat();
}

QString TimeoutError::text() const
{
    return QStringLiteral("TimeoutError: %1 did not finish within %2 ms").arg(m_operation).arg(m_milliseconds);
}

CancelledError::CancelledError(QString operation)
    : m_operation(std::move(operation))
{
    cacheWhat();
}

QString CancelledError::text() const
{
    return QStringLiteral("CancelledError: %1 was cancelled").arg(m_operation);
}

QString errorText(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->text();
    return QString::fromUtf8(error.what());
}

QString describeError(const std::exception &error)
{
    if (const auto *platform = dynamic_cast<const PlatformError *>(&error))
        return platform->text();
    return errorText(error);
}

} // namespace corvane
