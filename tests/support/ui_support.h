#pragma once

#include "page_fixture.h"

#include "pages/receiver_home_page/receiver_home_page.h"
#include "pages/receiver_home_page/receiver_home_page_state.h"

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

// The page in a window of the usual size, shown and active, with its settings loaded.
struct ShownPage
{
    explicit ShownPage(PageFixture &fixture, QSize size = QSize(420, 760))
        : page(std::make_unique<ReceiverHomePage>(fixture.platform()))
    {
        page->resize(size);
        page->show();
        page->activateWindow();
        waitFor([this] { return page->state().saveFolderPath.has_value(); });
        QTest::qWait(30);
    }
    std::unique_ptr<ReceiverHomePage> page;
};

} // namespace corvane::testing
