/*
 * Plays one file received over Bluetooth through the open page, packet by packet: a header with
 * name and size, two pieces of data, then an end packet. The receive tab, the page header and the
 * progress block are compared before, during and after the transfer. The stages share one page and
 * run in order, so a later check rests on the files and texts that the earlier ones left.
 */
#include "app_fixture.h"
#include "ui_support.h"

#include "core/bluetooth_config.h"
#include "transfer/packets.h"
#include "ui/receive/receive_tab.h"
#include "ui/receiver_header.h"
#include "ui/receiver_home_page.h"
#include "app/application.h"
#include "ui/shared_widgets.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

class ReceiveTabTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        theme::apply(*qApp);
    }

    void receivingAFile()
    {
        AppFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        // The network hands over the name in quotes; the tab is expected to show it without them.
        fixture.network.wifiName = QStringLiteral("\"Office Wi-Fi\"");
        const auto page = openPage(fixture);
        page->resize(420, 760);
        page->show();
        Application &state = page->application();
        QTRY_VERIFY(state.receiving().isReceiving());
        ReceiveTab *tab = page->receiveTab();
        QTRY_COMPARE(tab->statusLine()->text(), QStringLiteral("휴대폰에서 PC로 보내는 파일을 받을 수 있습니다."));
        QCOMPARE(page->header()->receiveToggle()->iconName(), QStringLiteral("bluetooth"));
        QCOMPARE(page->header()->receiveToggle()->iconColor(), theme::accentBlue);
        QCOMPARE(page->header()->receiveToggle()->toolTip(), QStringLiteral("PC 수신 끄기"));
        QCOMPARE(tab->wifiName()->fullText(), QStringLiteral("Office Wi-Fi"));

        // Six earlier files: only the newest five show.
        for (int i = 1; i <= 6; ++i)
            state.receivedFiles().add(ReceivedFile{QStringLiteral("earlier-%1.txt").arg(i), i * 1000, QStringLiteral("/tmp/earlier-%1.txt").arg(i)});

        FakeBlePeripheral &phone = *fixture.peripheral;
        phone.write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("여행 사진.jpg"), 4000)), transferId);
        phone.write(buildPacket(PacketType::Data, QByteArray(1500, 'a')), transferId);
        // 1500 of 4000 bytes is 37.5%, shown as 38%; in units of 1024 that is 1.46 and 3.91, shown
        // as 1.5 KB and 3.9 KB. The bar counts in thousandths, hence 375 below.
        QTRY_COMPARE(page->progressBlock()->label()->text(), QStringLiteral("38% · 1.5 KB / 3.9 KB"));
        QVERIFY(tab->incomingLine()->isVisible());
        QCOMPARE(tab->incomingLine()->text(), QStringLiteral("여행 사진.jpg"));
        QCOMPARE(page->progressBlock()->bar()->value(), 375);
        saveScreenshot(*page, QStringLiteral("receive_tab_mid_transfer"));

        // Brings the total to the 4000 bytes that the header announced, so the end packet finds
        // the file complete.
        phone.write(buildPacket(PacketType::Data, QByteArray(2500, 'b')), transferId);
        phone.write(buildPacket(PacketType::End, {}), transferId);
        QTRY_VERIFY(!tab->incomingLine()->isVisible());
        QCOMPARE(page->progressBlock()->label()->text(), QStringLiteral("0% · 0 B / 0 B"));
        const QList<ReceivedFileRow *> rows = tab->recentRows();
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.at(0)->name(), QStringLiteral("여행 사진.jpg"));
        // Seven files are known by now; the newest five are the photo and earlier-6 down to
        // earlier-3.
        QCOMPARE(rows.at(4)->name(), QStringLiteral("earlier-3.txt"));
        QVERIFY(!tab->noFilesLabel()->isVisible());
        saveScreenshot(*page, QStringLiteral("receive_tab_after_transfer"));

        // An error wins over the receiving text, in the error colour.
        state.errorLine().show(QStringLiteral("파일 저장 실패: 디스크가 가득 찼습니다"));
        QTRY_COMPARE(tab->statusLine()->text(), QStringLiteral("파일 저장 실패: 디스크가 가득 찼습니다"));

        // While the temporary folder stands in for the workspace folder, the error line says so.
        state.errorLine().clear();
        // The two paths differ, the wanted folder and the one in use, and that difference brings
        // up the notice.
        state.saveFolder().adopt(QStringLiteral("/media/usb/Corvane"), QStringLiteral("/tmp/Corvane"));
        QTRY_COMPARE(tab->statusLine()->text(), QStringLiteral("작업 폴더를 쓸 수 없어 받은 파일을 임시 폴더에 저장합니다: /tmp/Corvane"));
        saveScreenshot(*page, QStringLiteral("receive_tab_temporary_folder"));
    }
};

QTEST_MAIN(ReceiveTabTest)
#include "test_receive_tab.moc"
