#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A property that must hold for every input: a failure stops the fuzzer and
// keeps the input as a crash artifact.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);                    \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace corvane::fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Every name reaches the application decoded from UTF-8 (JSON, a header,
// percent escapes), so arbitrary bytes stand for it decoded the same way.
inline QString text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

// The properties of a cleaned file name: something that can be created in the
// save folder and nowhere else.
inline void checkCleanedName(const QString &cleaned)
{
    FUZZ_CHECK(!cleaned.isEmpty());
    FUZZ_CHECK(cleaned != QLatin1String(".") && cleaned != QLatin1String(".."));
    FUZZ_CHECK(cleaned.toUtf8().size() <= 255);
    for (const QChar c : cleaned) {
        FUZZ_CHECK(c != QLatin1Char('/'));
        FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7f); // NUL and the other controls
    }
}

} // namespace corvane::fuzz
