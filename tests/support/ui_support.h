#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

namespace corvane::testing {

// Saves a picture of widget for review under <build>/screenshots/.
inline void saveScreenshot(QWidget &widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("CORVANE_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace corvane::testing
