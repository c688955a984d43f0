#include "app/application.h"
#include "app/main.h"
#include "app/quintrel_app.h"
#include "app/quit_control.h"
#include "app/tray_icon.h"
#include "app/window_control.h"
#include "services/receive/incoming_progress.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace corvane;

namespace {

// The environment variable that marks the inner run, inside the session made for it.
constexpr auto kSessionMark = "CORVANE_TRAY_SESSION";

} // namespace

// The application in the tray of a desktop made for the test: Xvfb, a
// private session bus and a StatusNotifierWatcher of our own, which also reads
// and clicks the item's menu over com.canonical.dbusmenu as a panel would.
class TrayTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", m_home.path().toUtf8());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + m_home.path() + "/no-bus").toUtf8()); // no Bluetooth

        m_watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_watcher.start(QStringLiteral("/usr/bin/python3"),
                        {qEnvironmentVariable("CORVANE_SOURCE_DIR") + QStringLiteral("/tests/e2e/status_notifier_watcher.py")});
        QVERIFY(m_watcher.waitForStarted());
        QVERIFY2(!hear("ready").isNull(), m_heard.constData());

        m_root = &appMain(*qApp, m_control);
        QVERIFY2(m_root->tray(), "the watcher's host was not taken for a tray");
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isVisible(), 15000);
        QVERIFY2(!hear("item ").isNull(), m_heard.constData());
        m_approved = std::make_unique<QSignalSpy>(&m_root->quitControl(), &QuitControl::quitApproved);
        // The test ends the application itself.
        disconnect(&m_root->quitControl(), &QuitControl::quitApproved, qApp, nullptr);
    }

    void cleanupTestCase()
    {
        m_watcher.closeWriteChannel();
        if (!m_watcher.waitForFinished(5000)) {
            m_watcher.kill(); // our own child, by its handle
            m_watcher.waitForFinished();
        }
    }

    void theItemCarriesItsMenu()
    {
        const QJsonArray entries = QJsonDocument::fromJson(ask("menu").toUtf8()).array();
        const QJsonArray expected = QJsonDocument::fromJson(QStringLiteral(R"([
            [1, "창 열기", true, "", -1],
            [1, "PC 수신", true, "checkmark", 0],
            [1, "전송 방식", true, "", -1],
            [2, "일반 Bluetooth", true, "radio", 1],
            [2, "고속 Wi-Fi", true, "radio", 0],
            [1, "종료", true, "", -1]])").toUtf8()).array();
        QCOMPARE(entries, expected);
        QCOMPARE(ask("tooltip"), QStringLiteral("Corvane Receiver: 수신 꺼짐"));
    }

    // Closing hides the window into the tray and tells so once; the menu brings it back.
    void closingHides()
    {
        m_window->close();
        QTRY_VERIFY(!m_window->isVisible());
        QCOMPARE(m_approved->size(), 0);
        QCOMPARE(m_root->application().settings().backgroundNoticeShown(), true);
        QTRY_VERIFY(QSettings(m_home.path() + QStringLiteral("/.config/Corvane/Corvane Receiver.ini"), QSettings::IniFormat)
                        .value(QStringLiteral("background_notice_shown"))
                        .toBool());

        QCOMPARE(ask("click 창 열기"), QString());
        QTRY_VERIFY(m_window->isVisible());
    }

    // Quitting from the menu while a file arrives asks first; No leaves it running.
    void quittingDuringATransferAsks()
    {
        IncomingProgress &incoming = m_root->application().incoming();
        incoming.showUpload(7, QStringLiteral("video.mp4"), 1000, 420);
        const auto cleared = qScopeGuard([&] { incoming.clear(); });
        QString said;
        QTRY_COMPARE_WITH_TIMEOUT(said = ask("tooltip"), QStringLiteral("Corvane Receiver: 전송 중 42%"), 15000);
        m_window->hide();

        QCOMPARE(ask("click 종료"), QString());
        QTRY_VERIFY(m_root->quitControl().confirmation() && m_root->quitControl().confirmation()->isVisible());
        QVERIFY(m_window->isVisible()); // the question comes with the window
        QCOMPARE(m_approved->size(), 0);
        QTest::keyClick(m_root->quitControl().confirmation(), Qt::Key_Escape);
        QTRY_VERIFY(!m_root->quitControl().confirmation());
        QCOMPARE(m_approved->size(), 0);
        QVERIFY(incoming.fileName().has_value());
    }

    void quittingFromTheMenuQuits()
    {
        QCOMPARE(ask("click 종료"), QString());
        QTRY_COMPARE(m_approved->size(), 1);
        QVERIFY(!m_root->quitControl().confirmation());
    }

private:
    // The rest of the first line from the watcher that starts with prefix; null when none came.
    QString hear(const QByteArray &prefix)
    {
        QString found;
        (void)QTest::qWaitFor([&] {
            m_heard += m_watcher.readAllStandardOutput();
            for (const QByteArray &line : m_heard.split('\n')) {
                if (line.startsWith(prefix) && m_heard.contains(line + '\n')) {
                    found = QString::fromUtf8(line.mid(prefix.size()));
                    m_heard.remove(0, m_heard.indexOf(line + '\n') + line.size() + 1);
                    return true;
                }
            }
            return false;
        }, 20000);
        return found;
    }

    // Sends a command to the watcher and returns its answer's rest.
    QString ask(const QByteArray &command)
    {
        const QByteArray verb = command.split(' ').first();
        m_watcher.write(command + '\n');
        const QByteArray prefix = verb == "click" ? QByteArray("clicked") : verb + ' ';
        const QString answer = hear(prefix);
        if (answer.isNull())
            qWarning().noquote() << "the watcher said:" << m_heard;
        return answer;
    }

    QTemporaryDir m_home;
    QProcess m_watcher;
    QByteArray m_heard;
    std::unique_ptr<QWidget> m_window = std::make_unique<QWidget>();
    WindowControl m_control{*m_window};
    QuintrelApp *m_root = nullptr;
    std::unique_ptr<QSignalSpy> m_approved;
};

namespace {

// Outside: makes the desktop (Xvfb, a session bus) and runs this program
// again inside it, returning its exit code.
int runInsideADesktopOfItsOwn(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir busFolder;
    QProcess xvfb;
    xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Xvfb picks a free display itself and names it: no race with other X servers.
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                                        QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QProcess bus;
    bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                              QStringLiteral("--address=unix:dir=") + busFolder.path()});
    const auto stop = qScopeGuard([&] {
        for (QProcess *process : {&bus, &xvfb}) {
            process->terminate(); // our own children, by their handles
            process->waitForFinished();
        }
    });
    if (!xvfb.waitForStarted() || !bus.waitForStarted() || !xvfb.waitForReadyRead(30000) || !bus.waitForReadyRead(30000)) {
        qCritical("Xvfb or dbus-daemon did not start");
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(xvfb.readLine().trimmed()));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(bus.readLine().trimmed()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QString::fromLatin1(kSessionMark), QStringLiteral("1"));
    QProcess inside;
    inside.setProcessEnvironment(environment);
    inside.setProcessChannelMode(QProcess::ForwardedChannels);
    inside.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    if (!inside.waitForStarted() || !inside.waitForFinished(-1))
        return 1;
    return inside.exitStatus() == QProcess::NormalExit ? inside.exitCode() : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty(kSessionMark))
        return runInsideADesktopOfItsOwn(argc, argv);
    QApplication application(argc, argv);
    TrayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tray.moc"
