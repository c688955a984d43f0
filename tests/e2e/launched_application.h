#pragma once

#include "app/main.h"
#include "app/quintrel_app.h"
#include "ui/receiver_home_page.h"
#include "app/window_control.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>
#include <utility>

namespace corvane::testing {

// The application as quintrel runs it (the same entry point, on the system
// platform) in a window of this process, with a home folder of its own.
// Start the virtual BlueZ first: the application reaches the bus at start.
struct LaunchedApplication
{
    // False when the window did not come up.
    bool launch()
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
        root = &appMain(*qApp, *control);
        if (!QTest::qWaitFor([this] { return window->isVisible(); }, 10000))
            return false;
        page = window->findChild<ReceiverHomePage *>();
        return page != nullptr;
    }

    // Ends the application as a quit does (the window, then what it shows)
    // and starts it again in the same home.
    bool relaunch()
    {
        page = nullptr;
        control.reset();
        window.reset();
        delete std::exchange(root, nullptr);
        window = std::make_unique<QWidget>();
        control = std::make_unique<WindowControl>(*window);
        return launch();
    }

    QTemporaryDir home;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::unique_ptr<WindowControl> control = std::make_unique<WindowControl>(*window);
    QuintrelApp *root = nullptr;
    ReceiverHomePage *page = nullptr;
};

} // namespace corvane::testing
