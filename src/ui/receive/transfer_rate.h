#pragma once

#include <QString>

#include <chrono>
#include <deque>
#include <optional>

namespace corvane {

class AppText;

// Speed and time left of the transfer shown in the progress block, from the
// bytes done over the last few seconds. Fed with the progress fields on every
// rebuild and on a timer, so that a stalled transfer slows down to nothing.
class TransferRate final
{
public:
    static constexpr std::chrono::milliseconds kWindow{3000};
    // Below this span the rate is noise: nothing is shown yet.
    static constexpr std::chrono::milliseconds kShortestSpan{500};

    // The transfer has done bytes of total at now. Fewer bytes than before or
    // another total mean another transfer: the window starts afresh.
    void sample(qint64 done, qint64 total, std::chrono::milliseconds now);
    void reset();

    std::optional<double> bytesPerSecond() const;
    // Whole seconds, rounded up; none while the rate is unknown or zero.
    std::optional<qint64> secondsLeft() const;

private:
    struct Sample
    {
        std::chrono::milliseconds at;
        qint64 done = 0;
    };
    std::deque<Sample> m_samples;
    qint64 m_total = 0;
};

// "1.2 MB/s": the units of formatBytes, per second.
QString formatRate(double bytesPerSecond);

// "0:03", "12:05", "1:02:03".
QString formatDuration(qint64 seconds);

// "1.2 MB/s · 0:03 left" in text's language; the rate alone while the time
// left is unknown, empty while the rate is.
QString rateLabel(const TransferRate &rate, const AppText &text);

} // namespace corvane
