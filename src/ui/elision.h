#pragma once

#include <QString>

class QFontMetrics;

namespace corvane {

// What must stay readable when a text is cut to a width.
enum class Elision {
    End, // ordinary text: cut at the end
    Path, // a folder path: the last folder stays whole, the start is cut
    FileName, // a file name: the extension and the last characters before it stay
};

// text cut with an ellipsis to fit width: unchanged when it fits.
QString elide(const QString &text, Elision elision, const QFontMetrics &metrics, int width);

} // namespace corvane
