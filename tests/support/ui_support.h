#pragma once

#include "app_fixture.h"

#include "ui/receiver_home_page.h"
#include "app/application.h"

#include <QDir>
#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>

namespace corvane::testing {

// Saves a picture of widget for review under <build>/screenshots/.
inline void saveScreenshot(QWidget &widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("CORVANE_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The page of a new application of fixture, started as the window's root
// starts it. The fixture keeps the application, longer than the page.
inline std::unique_ptr<ReceiverHomePage> openPage(AppFixture &fixture)
{
    Application &app = fixture.makeApp();
    auto page = std::make_unique<ReceiverHomePage>(app);
    app.start();
    return page;
}

// The page in a window of the usual size, shown and active, with its settings loaded.
struct ShownPage
{
    explicit ShownPage(AppFixture &fixture, QSize size = QSize(420, 760))
        : page(openPage(fixture))
    {
        page->resize(size);
        page->show();
        page->activateWindow();
        waitFor([this] { return page->application().saveFolder().path().has_value(); });
        QTest::qWait(30);
    }
    std::unique_ptr<ReceiverHomePage> page;
};

} // namespace corvane::testing
