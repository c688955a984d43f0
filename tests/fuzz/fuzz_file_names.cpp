// Name cleaning and the names a save can take: whatever a phone announces, the
// file lands in the save folder under a name the file system takes.

#include "fuzz_support.h"

#include "storage/file_names.h"

using namespace corvane;
using namespace corvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = text(bytes(data, size));
    const QString cleaned = sanitizeFileName(name);
    checkCleanedName(cleaned);
    FUZZ_CHECK(sanitizeFileName(cleaned) == cleaned);
    // A received file never takes the name of one of our own temporary files.
    FUZZ_CHECK(!isOwnTemporaryFileName(cleaned));

    // A collision prefix of today's (and any later 13-digit) milliseconds still fits.
    const QString prefixed = collisionName(9'999'999'999'999, cleaned);
    checkCleanedName(prefixed);

    const QString last = fileNameFromPath(name);
    FUZZ_CHECK(!last.isEmpty());
    FUZZ_CHECK(!last.contains(QLatin1Char('/')) && !last.contains(QLatin1Char('\\')));
    FUZZ_CHECK(name.endsWith(last) || last == QLatin1String("received.bin"));
    return 0;
}
