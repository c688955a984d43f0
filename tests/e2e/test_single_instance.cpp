#include "desktop/single_instance.h"
#include "app/window_control.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

using namespace corvane;

namespace {

// claim() run to its end on the event loop.
std::optional<bool> claimed(SingleInstance &instance)
{
    std::optional<bool> result;
    QCoro::connect(instance.claim(), &instance, [&](bool first) { result = first; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
        return std::nullopt;
    return result;
}

} // namespace

class SingleInstanceTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aSecondInstanceBringsTheFirstForward()
    {
        QTemporaryDir runtime;
        const QString socket = runtime.filePath(QStringLiteral("instance"));
        auto *window = new QWidget;
        WindowControl control(*window);
        window->resize(200, 200);
        window->show();
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());

        SingleInstance first(socket);
        connect(&first, &SingleInstance::activationRequested, window, [&control] { control.bringToFront(); });
        QCOMPARE(claimed(first), std::optional<bool>(true));
        SingleInstance second(socket);
        QCOMPARE(claimed(second), std::optional<bool>(false));
        QTRY_VERIFY(window->isActiveWindow());
        delete window;
    }

    void aSocketLeftByACrashIsTakenOver()
    {
        QTemporaryDir runtime;
        const QString socket = runtime.filePath(QStringLiteral("instance"));
        QFile stale(socket); // nobody listens behind it
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        SingleInstance instance(socket);
        QCOMPARE(claimed(instance), std::optional<bool>(true));
        SingleInstance later(socket);
        QSignalSpy asked(&instance, &SingleInstance::activationRequested);
        QCOMPARE(claimed(later), std::optional<bool>(false));
        QTRY_COMPARE(asked.size(), 1);
    }

    // Two quintrel processes of one session: one window, the second leaves with 0.
    void twoLaunchesOfQuintrel()
    {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("corvane.desktop.info=true"));
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus"));
        const QString program = qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/host/quintrel");

        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(program);
        QVERIFY(first.waitForStarted());
        const QString settingsFile = home.path() + QStringLiteral("/.config/Corvane/Corvane Receiver.ini");
        QTRY_VERIFY_WITH_TIMEOUT(QSettings(settingsFile, QSettings::IniFormat).contains(QStringLiteral("receiver_device_name")), 15000);

        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(program);
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QByteArray output;
        const bool asked = QTest::qWaitFor([&] {
            output += first.readAllStandardError();
            return output.contains("asked this instance to come forward");
        }, 10000);
        QVERIFY2(asked, output.constData());
        QCOMPARE(first.state(), QProcess::Running);
        first.kill(); // our own child, by its handle
        first.waitForFinished();
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
