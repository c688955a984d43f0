/*
 * Estimates a transfer's speed from a sliding window of samples and formats it with the time left.
 * sample() feeds and trims the window, bytesPerSecond() compares its oldest and newest entries,
 * and secondsLeft() and rateLabel() build on that result.
 */
#include "ui/receive/transfer_rate.h"

#include "core/app_text.h"
#include "core/file_size_formatter.h"

#include <cmath>

namespace corvane {

void TransferRate::sample(qint64 done, qint64 total, std::chrono::milliseconds now)
{
    if (!m_samples.empty() && (done < m_samples.back().done || total != m_total || now < m_samples.back().at))
        m_samples.clear();
    m_total = total;
    m_samples.push_back({now, done});
    // Keep one sample at or before the window's start, so the span covers the whole window.
    while (m_samples.size() > 2 && m_samples[1].at <= now - kWindow)
        m_samples.pop_front();
}

void TransferRate::reset()
{
    m_samples.clear();
    m_total = 0;
}

std::optional<double> TransferRate::bytesPerSecond() const
{
    if (m_samples.size() < 2)
        return std::nullopt;
    const Sample &first = m_samples.front();
    const Sample &last = m_samples.back();
    const auto span = last.at - first.at;
    // Besides hiding noise, this keeps a span of zero out of the division below.
    if (span < kShortestSpan)
        return std::nullopt;
    // The span is in milliseconds, hence the factor: 3,000,000 bytes in 1500 ms give 2,000,000 per
    // second.
    return static_cast<double>(last.done - first.done) * 1000.0 / static_cast<double>(span.count());
}

std::optional<qint64> TransferRate::secondsLeft() const
{
    const std::optional<double> rate = bytesPerSecond();
    if (!rate || *rate <= 0)
        return std::nullopt;
    // A known rate implies at least two samples, so back() is valid. The floor of zero covers more
    // bytes done than the total.
    const qint64 left = std::max<qint64>(0, m_total - m_samples.back().done);
    return static_cast<qint64>(std::ceil(static_cast<double>(left) / *rate));
}

QString formatRate(double bytesPerSecond)
{
    return formatBytes(std::llround(bytesPerSecond)) + QStringLiteral("/s");
}

QString formatDuration(qint64 seconds)
{
    // 3723 seconds give 1 hour, 2 minutes and 3 seconds, "1:02:03"; below an hour the minutes are
    // not padded.
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const QString secondsText = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(secondsText);
    return QStringLiteral("%1:%2").arg(minutes).arg(secondsText);
}

QString rateLabel(const TransferRate &rate, const AppText &text)
{
    const std::optional<double> speed = rate.bytesPerSecond();
    if (!speed)
        return {};
    QString label = formatRate(*speed);
    if (const std::optional<qint64> left = rate.secondsLeft())
        label += QStringLiteral(" · ") + text(QStringLiteral("timeLeft"), {{QStringLiteral("time"), formatDuration(*left)}});
    return label;
}

} // namespace corvane
