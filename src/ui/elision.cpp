#include "ui/elision.h"

#include <QFontMetrics>

namespace corvane {

namespace {

// Numbered names (IMG_0041.jpg, scan (3).pdf) differ near the end: keep a few
// characters before the extension too.
constexpr qsizetype kKeptBeforeExtension = 4;
constexpr qsizetype kLongestExtension = 10;

// Where the part that must stay whole begins, or -1 when there is none.
qsizetype keptTailStart(const QString &text, Elision elision)
{
    if (elision == Elision::Path) {
        const qsizetype slash = text.lastIndexOf(QLatin1Char('/'), text.endsWith(QLatin1Char('/')) ? -2 : -1);
        return slash > 0 ? slash : -1;
    }
    if (elision == Elision::FileName) {
        const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
        const bool extension = dot > 0 && text.size() - dot <= kLongestExtension && !text.mid(dot).contains(QLatin1Char(' '));
        const qsizetype end = extension ? dot : text.size();
        return std::max<qsizetype>(1, end - kKeptBeforeExtension);
    }
    return -1;
}

} // namespace

QString elide(const QString &text, Elision elision, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const qsizetype tailStart = keptTailStart(text, elision);
    if (tailStart < 0)
        return metrics.elidedText(text, Qt::ElideRight, width);
    const QString tail = text.mid(tailStart);
    const int headWidth = width - metrics.horizontalAdvance(tail);
    const QString head = headWidth > 0 ? metrics.elidedText(text.left(tailStart), Qt::ElideRight, headWidth) : QString();
    if (head.isEmpty()) // not even the ellipsis fits beside the tail
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    return head + tail;
}

} // namespace corvane
