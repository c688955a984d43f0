/*
 * Checks the send tab as a user meets it: files appear in a real folder, the list is refreshed,
 * and rows are ticked by mouse, keyboard, assistive technology, drop or file dialog. SendTabPage
 * opens the page and turns row numbers into paths, tick states and click points; FilesElsewhere
 * supplies files from outside the save folder. The application's FolderFiles tells what is
 * selected, and the list, the caption and the Send button have to agree with it, mostly after a
 * wait. One test does without the page and drives a SendFileList alone with 50,000 paths.
 */
#include "app_fixture.h"
#include "ui_support.h"

#include "ui/receiver_home_page.h"
#include "app/application.h"
#include "ui/send/send_file_list.h"
#include "services/folder/folder_files.h"
#include "ui/drop_hint.h"
#include "ui/send/send_tab.h"
#include "ui/shared_widgets.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cmath>

using namespace corvane;
using namespace corvane::testing;

namespace {

// The page in a window of the usual size with the send tab selected, its
// settings loaded and its save folder listed.
struct SendTabPage
{
    explicit SendTabPage(AppFixture &fixture)
        : page(openPage(fixture))
    {
        page->resize(420, 760);
        page->show();
        page->tabBar()->setCurrentIndex(1);
        // folder() dereferences the path, so it has to be set before the helpers are used; the
        // extra 30 ms give the first listing time to run.
        waitFor([this] { return page->application().saveFolder().path().has_value(); });
        QTest::qWait(30);
    }

    QString folder() const { return *page->application().saveFolder().path(); }
    SendTab &tab() const { return *page->sendTab(); }

    // Creates empty files in the save folder; the list does not learn of them until the folder is
    // listed again. It returns void because QVERIFY leaves a function with a bare return, which
    // also means that a failure here ends this helper and not the calling test.
    void addFiles(const QStringList &names) const
    {
        for (const QString &name : names) {
            QFile file(folder() + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    // Presses the refresh button and waits until the list shows count files.
    bool refreshTo(int count) const
    {
        QTest::mouseClick(tab().refreshButton(), Qt::LeftButton);
        return showsFiles(count);
    }

    bool showsFiles(int count) const
    {
        // Waits for the height as well as the row count, since the layout may follow the model
        // later; a click aimed before that could miss its row.
        return waitFor([&] { return list().model()->rowCount() == count && list().height() == expectedListHeight(count); });
    }

    SendFileList &list() const { return *tab().listBox(); }
    QModelIndex row(int index) const { return list().model()->index(index, 0); }
    bool ticked(int index) const { return row(index).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked; }
    QString path(int index) const { return row(index).data(SendFileListModel::PathRole).toString(); }

    // A point on a row: its tick box at the left, or its name further right.
    QPoint onTickBox(int index) const { return QPoint(12, list().visualRect(row(index)).center().y()); }
    // In viewport coordinates, as visualRect() gives them, so clicks go to list.viewport() and not
    // to the list.
    QPoint onName(int index) const { return list().visualRect(row(index)).center(); }

    // 42 pixels a row up to a cap of 230: three rows make 126, five make 210, and six would be 252
    // but are held at 230.
    static int expectedListHeight(int count) { return count == 0 ? 0 : std::min(42 * count, 230); }

    std::unique_ptr<ReceiverHomePage> page;
};


// Three files in a folder of their own, as a file manager drags them.
struct FilesElsewhere
{
    // A file that could not be created is left out of paths, and so out of urls. The order is the
    // one in the braces, not alphabetical, and the tests expect the list to keep it.
    FilesElsewhere()
    {
        for (const QString &name : {QStringLiteral("plan.pdf"), QStringLiteral("photo 1.jpg"), QStringLiteral("notes.txt")}) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::WriteOnly))
                paths << file.fileName();
        }
        for (const QString &path : std::as_const(paths))
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
    }
    // Declared first, so it is destroyed last, and with it the files on disk: the paths stay valid
    // as long as the struct lives.
    QTemporaryDir folder;
    QStringList paths;
    QList<QUrl> urls;
    QMimeData data;
};

// WCAG's relative luminance and contrast ratio.
double relativeLuminance(const QColor &color)
{
    // Undoes the sRGB curve for one channel: a straight line for dark values, a power above. The
    // weights below add up to 1, so white gives 1 and black 0.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The result
    // runs from 1 for equal colours to 1.05 / 0.05 = 21 for white on black; the 0.05 also rules
    // out a division by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Counts from 1 and pads to two digits, file-01.txt to file-10.txt, so that sorting by name keeps
// the numbers in order.
QStringList fileNames(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("file-%1.txt").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

} // namespace

class SendTabTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        theme::apply(*qApp);
    }

    void emptyFolder()
    {
        AppFixture fixture;
        SendTabPage shown(fixture);
        SendTab &tab = shown.tab();
        QTRY_COMPARE(tab.caption()->text(), QStringLiteral("전송 가능한 파일 없음"));
        QVERIFY(tab.refreshButton()->isVisible());
        QVERIFY(!tab.selectAllButton()->isVisible());
        QVERIFY(!tab.clearButton()->isVisible());
        QVERIFY(!tab.listBox()->isVisible());
        QVERIFY(tab.emptyLabel()->isVisible());
        QCOMPARE(tab.emptyLabel()->text(), QStringLiteral("지정 폴더에 전송할 일반 파일이 없습니다."));
        QVERIFY(!tab.sendButton()->isEnabled());
        QCOMPARE(tab.sendButton()->text(), QStringLiteral("보내기"));
        QCOMPARE(tab.refreshButton()->toolTip(), QStringLiteral("파일 새로고침"));
        QCOMPARE(tab.refreshButton()->accessibleName(), QStringLiteral("파일 새로고침"));
        saveScreenshot(*shown.page, QStringLiteral("send_tab_empty"));
    }

    void threeFilesAndTheirRows()
    {
        AppFixture fixture;
        SendTabPage shown(fixture);
        SendTab &tab = shown.tab();
        shown.addFiles({QStringLiteral("b.txt"), QStringLiteral("A.txt"), QStringLiteral(".DS_Store"),
                        QStringLiteral("a-name-long-enough-to-be-cut-off-at-the-end-of-its-row-in-a-narrow-window.pdf")});
        // Four files were created and three are expected: .DS_Store is not listed. Row 0 is A.txt,
        // row 1 the long name and row 2 b.txt.
        QVERIFY(shown.refreshTo(3));

        QCOMPARE(tab.listBox()->height(), 126);
        QCOMPARE(tab.listBox()->verticalScrollBar()->maximum(), 0); // all three fit
        QCOMPARE(tab.caption()->text(), QStringLiteral("보낼 파일 0개 선택됨"));
        QVERIFY(tab.selectAllButton()->isVisible());
        QVERIFY(tab.clearButton()->isVisible());
        QVERIFY(!tab.emptyLabel()->isVisible());
        QVERIFY(!tab.sendButton()->isEnabled());
        for (IconButton *button : {tab.selectAllButton(), tab.clearButton(), tab.refreshButton()}) {
            QCOMPARE(button->size(), QSize(36, 36));
            QCOMPARE(button->iconSize(), QSize(18, 18));
        }
        QCOMPARE(tab.selectAllButton()->toolTip(), QStringLiteral("전체 선택"));
        QCOMPARE(tab.clearButton()->toolTip(), QStringLiteral("선택 해제"));

        SendFileList &list = shown.list();
        QCOMPARE(shown.path(0), shown.folder() + QStringLiteral("/A.txt"));
        QCOMPARE(list.visualRect(shown.row(0)).height(), 42);
        const QString longName = shown.row(1).data(Qt::DisplayRole).toString();
        QVERIFY(longName.endsWith(QStringLiteral(".pdf")));
        QCOMPARE(shown.row(1).data(Qt::ToolTipRole).toString(), longName); // cut on screen, whole in the tooltip
        QCOMPARE(shown.row(1).data(SendFileListModel::FolderRole).toString(), shown.folder());

        // The tick box and a tap anywhere else on the row both toggle.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, shown.onTickBox(0));
        QTRY_COMPARE(tab.caption()->text(), QStringLiteral("보낼 파일 1개 선택됨"));
        QVERIFY(shown.ticked(0));
        QVERIFY(tab.sendButton()->isEnabled());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, shown.onName(2));
        QTRY_COMPARE(tab.caption()->text(), QStringLiteral("보낼 파일 2개 선택됨"));
        QVERIFY(shown.ticked(2));
        // The outer parentheses keep the comma between the braces from splitting the macro's
        // arguments.
        QCOMPARE(shown.page->application().folderFiles().selected(), (QStringList{shown.path(0), shown.path(2)}));
        saveScreenshot(*shown.page, QStringLiteral("send_tab_three_files"));

        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, shown.onName(2));
        QTRY_COMPARE(tab.caption()->text(), QStringLiteral("보낼 파일 1개 선택됨"));
        QVERIFY(!shown.ticked(2));

        // No send while one runs.
        QVERIFY(holdASend(fixture, shown.page->application()));
        // Row 0 is still ticked, so it is the running send, not an empty selection, that disables
        // the button.
        QTRY_VERIFY(!tab.sendButton()->isEnabled());
        fixture.central->release();
        QTRY_VERIFY(!shown.page->application().sender().isSending());
    }

    void anUncheckedBoxStandsOutFromThePanel()
    {
        AppFixture fixture;
        SendTabPage shown(fixture);
        shown.addFiles({QStringLiteral("a.txt")});
        QVERIFY(shown.refreshTo(1));
        SendFileList &list = shown.list();
        QVERIFY(!shown.ticked(0));
        QStyleOptionButton option;
        option.initFrom(&list);
        const int width = list.style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, &list);
        const int height = list.style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, &list);
        // The box in row 0: 4 pixels in from the left and centred on 21, half of the 42 pixel row.
        // A height of 18 would give a top of 12.
        const QRect indicator(4, 21 - height / 2, width, height);
        // Drawn on the panel's white: the outline is all that shows an empty box.
        QImage image(list.viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        // The image has the viewport's size, so its pixels share the coordinates of the box.
        list.viewport()->render(&image);
        double best = 1;
        for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
            for (int x = indicator.left(); x <= indicator.right(); ++x)
                best = std::max(best, contrast(image.pixelColor(x, y), Qt::white));
        }
        // 3:1 is WCAG's minimum for the parts that make a control recognisable. On failure the
        // best ratio found is printed with two decimals.
        QVERIFY2(best >= 3.0, qPrintable(QString::number(best, 'f', 2)));
    }

    // Ten rows would take 420 pixels, so 190 lie beyond the cap of 230. Select all has to count
    // the rows out of view too.
    void tenFilesScrollInAtMost230()
    {
        AppFixture fixture;
        SendTabPage shown(fixture);
        shown.addFiles(fileNames(10));
        QVERIFY(shown.refreshTo(10));
        QCOMPARE(shown.tab().listBox()->height(), 230);
        QVERIFY(shown.tab().listBox()->verticalScrollBar()->maximum() > 0);
        QTest::mouseClick(shown.tab().selectAllButton(), Qt::LeftButton);
        QTRY_COMPARE(shown.tab().caption()->text(), QStringLiteral("보낼 파일 10개 선택됨"));
        saveScreenshot(*shown.page, QStringLiteral("send_tab_ten_files"));

        QTest::mouseClick(shown.tab().clearButton(), Qt::LeftButton);
        QTRY_COMPARE(shown.tab().caption()->text(), QStringLiteral("보낼 파일 0개 선택됨"));
        QVERIFY(!shown.tab().sendButton()->isEnabled());
    }

    void fileDeletedElsewhereLeavesTheCaptionCountingTheRest()
    {
        AppFixture fixture;
        SendTabPage shown(fixture);
        shown.addFiles(fileNames(3));
        QVERIFY(shown.refreshTo(3));
        QTest::mouseClick(shown.tab().selectAllButton(), Qt::LeftButton);
        QTRY_COMPARE(shown.tab().caption()->text(), QStringLiteral("보낼 파일 3개 선택됨"));

        // The file goes while it is ticked; the refresh has to drop it from the selection as well
        // as from the list, or the caption would still say 3.
        QVERIFY(QFile::remove(shown.folder() + QStringLiteral("/file-02.txt")));
        QVERIFY(shown.refreshTo(2));
        QTRY_COMPARE(shown.tab().caption()->text(), QStringLiteral("보낼 파일 2개 선택됨"));
        QCOMPARE(shown.tab().listBox()->height(), 84);
    }

    // Follows one selection: Down and Space tick row 1, Down and Return tick row 2, keypad Enter
    // unticks it again. Row 1 remains, and the toggle action on row 0 makes two.
    void theKeyboardAndAssistiveTechnologyTickAsAClickDoes()
    {
        AppFixture fixture;
        SendTabPage shown(fixture);
        shown.addFiles(fileNames(3));
        QVERIFY(shown.refreshTo(3));
        SendFileList &list = shown.list();
        list.setFocus(Qt::TabFocusReason);
        QCOMPARE(list.currentIndex().row(), 0);
        QTest::keyClick(&list, Qt::Key_Down);
        QTest::keyClick(&list, Qt::Key_Space);
        QTRY_VERIFY(shown.ticked(1));
        QTest::keyClick(&list, Qt::Key_Down);
        QTest::keyClick(&list, Qt::Key_Return);
        QTRY_VERIFY(shown.ticked(2));
        QTest::keyClick(&list, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_VERIFY(!shown.ticked(2));
        QCOMPARE(list.currentIndex().row(), 2);

        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&list);
        QCOMPARE(accessible->role(), QAccessible::List);
        // The list's accessible name is the same text as the caption, so it changes with the
        // count.
        QTRY_COMPARE(accessible->text(QAccessible::Name), QStringLiteral("보낼 파일 1개 선택됨"));
        QCOMPARE(accessible->childCount(), 3);
        QAccessibleInterface *first = accessible->child(0);
        QCOMPARE(first->role(), QAccessible::CheckBox);
        QCOMPARE(first->text(QAccessible::Name), QStringLiteral("file-01.txt"));
        QVERIFY(first->state().checkable && !first->state().checked);
        // The list holds the keyboard focus, but the child for the current row, 2, is the one
        // reported as focused.
        QVERIFY(accessible->child(2)->state().focused);
        first->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QTRY_VERIFY(first->state().checked);
        QTRY_COMPARE(shown.tab().caption()->text(), QStringLiteral("보낼 파일 2개 선택됨"));
    }

    void filesAddedElsewhereShowWhenTheTabIsShownAgain()
    {
        AppFixture fixture;
        SendTabPage shown(fixture);
        shown.addFiles(fileNames(2));
        QVERIFY(shown.refreshTo(2));
        shown.page->tabBar()->setCurrentIndex(0);
        shown.addFiles({QStringLiteral("file-00.txt")});
        QVERIFY(QFile::remove(shown.folder() + QStringLiteral("/file-02.txt")));
        shown.page->tabBar()->setCurrentIndex(1);
        // One file came and one went, so the count is 2 before and after. Polling the first path
        // tells the new listing from the old one, which showsFiles(2) alone could not.
        QTRY_COMPARE(shown.path(0), shown.folder() + QStringLiteral("/file-00.txt"));
        QVERIFY(shown.showsFiles(2));
        QCOMPARE(shown.path(1), shown.folder() + QStringLiteral("/file-01.txt"));
    }

    // 50,000 rows: the last row ticks like the first, and one more file
    // keeps the current row on its file.
    void aListOfFiftyThousandFiles()
    {
        SendFileList list;
        list.resize(380, 230);
        QStringList paths;
        // Even numbers only, f-000000 to f-099998, so that f-000001 can later fit between the
        // first two in name order.
        for (int i = 0; i < 50000; ++i)
            paths << QStringLiteral("/data/Corvane/f-%1.txt").arg(i * 2, 6, 10, QLatin1Char('0'));
        QSet<QString> ticked{paths.first()};
        const auto isTicked = [&ticked](const QString &path) { return ticked.contains(path); };
        list.files()->show(paths, paths.size(), isTicked);
        list.show();
        QCOMPARE(list.model()->rowCount(), 50000);
        QVERIFY(list.model()->index(0, 0).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked);

        list.setFocus();
        list.setCurrentIndex(list.model()->index(0, 0));
        QTest::keyClick(&list, Qt::Key_End);
        QCOMPARE(list.currentIndex().row(), 49999);
        // The spy has to exist before the key press to record the signal. The list asks for a tick
        // with the path and the wanted state; the test itself adds the path to the ticked set
        // further down.
        QSignalSpy ticks(&list, &SendFileList::tickRequested);
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(ticks.size(), 1);
        QCOMPARE(ticks.first().at(0).toString(), paths.last());
        QVERIFY(ticks.first().at(1).toBool());

        // A saved file joins near the top, row by row: the current row stays on its file.
        QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
        paths.insert(1, QStringLiteral("/data/Corvane/f-000001.txt"));
        ticked.insert(paths.last());
        list.files()->show(paths, paths.size(), isTicked);
        // A model reset would drop the view's current index and with it the user's place. One row
        // inserted at 1 moves the last file from row 49999 to 50000 instead.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(list.currentIndex().row(), 50000);
        QVERIFY(list.model()->index(50000, 0).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked);
    }

    // Three files dragged onto the window from elsewhere: a hint while they
    // hover, then they join the list ticked, with their folder, in place.
    void threeFilesDroppedOntoTheWindow()
    {
        AppFixture fixture;
        SendTabPage shown(fixture);
        shown.addFiles({QStringLiteral("a.txt")});
        QVERIFY(shown.refreshTo(1));
        shown.page->tabBar()->setCurrentIndex(0); // a drop brings the send tab forward
        const FilesElsewhere dragged;
        ReceiverHomePage &page = *shown.page;

        // Made by hand and delivered directly; the event holds a pointer to dragged.data, which
        // lives to the end of the test.
        QDragEnterEvent enter(QPoint(200, 300), Qt::CopyAction | Qt::LinkAction, &dragged.data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&page, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(page.dropHint()->isVisible());
        QCOMPARE(page.dropHint()->label()->text(), QStringLiteral("여기에 놓으면 보낼 목록에 추가됩니다"));
        QDropEvent drop(QPointF(200, 300), Qt::CopyAction | Qt::LinkAction, &dragged.data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&page, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::LinkAction); // pointed at, never copied or moved
        QVERIFY(!page.dropHint()->isVisible());

        QCOMPARE(page.tabBar()->currentIndex(), 1);
        FolderFiles &files = page.application().folderFiles();
        // The folder's own file comes first, then the dropped ones in the order they were dragged,
        // so row 2 is photo 1.jpg.
        QCOMPARE(files.files(), QStringList{shown.folder() + QStringLiteral("/a.txt")} + dragged.paths);
        QCOMPARE(files.selected(), dragged.paths);
        QVERIFY(shown.showsFiles(4));
        QVERIFY(shown.ticked(2));
        QVERIFY(shown.row(2).data(SendFileListModel::OutsideRole).toBool() && !shown.row(0).data(SendFileListModel::OutsideRole).toBool());
        QAccessibleInterface *photo = QAccessible::queryAccessibleInterface(&shown.list())->child(2);
        QCOMPARE(photo->text(QAccessible::Name), QStringLiteral("photo 1.jpg — ") + QDir::toNativeSeparators(dragged.folder.path()));
        QCOMPARE(shown.tab().caption()->text(), QStringLiteral("보낼 파일 3개 선택됨"));
        QVERIFY(shown.tab().sendButton()->isEnabled());
        // The save folder still holds its one file: dropped files are listed where they are, not
        // copied in.
        QCOMPARE(QDir(shown.folder()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});

        // What is not a file is not taken, and shows no hint.
        QMimeData text;
        text.setText(QStringLiteral("hello"));
        QDragEnterEvent other(QPoint(200, 300), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&page, &other);
        QVERIFY(!other.isAccepted());
        QVERIFY(!page.dropHint()->isVisible());
    }

    // "Add files…" opens the platform's file dialog; what it returns joins the list.
    void addFilesThroughTheFileDialog()
    {
        AppFixture fixture;
        const FilesElsewhere chosen;
        // The fake picker answers with two of the three files, so no real dialog opens.
        fixture.folderPicker.filesAnswer = chosen.paths.mid(0, 2);
        SendTabPage shown(fixture);
        IconButton *add = shown.tab().addFilesButton();
        QCOMPARE(add->accessibleName(), QStringLiteral("파일 추가…"));
        QTest::mouseClick(add, Qt::LeftButton);
        QVERIFY(shown.showsFiles(2));
        QCOMPARE(shown.page->application().folderFiles().selected(), chosen.paths.mid(0, 2));
        // The picker was asked to start in the home folder and not in the save folder.
        QCOMPARE(fixture.folderPicker.lastInitialDirectory, std::optional<QString>(QDir::homePath()));
    }

    void missingSaveFolder()
    {
        AppFixture fixture;
        SendTabPage shown(fixture);
        shown.addFiles(fileNames(2));
        QVERIFY(shown.refreshTo(2));
        QVERIFY(QDir(shown.folder()).removeRecursively());
        // Listing a folder that no longer exists has to end with no rows, not stay at the two
        // files shown before.
        QVERIFY(shown.refreshTo(0));
        SendTab &tab = shown.tab();
        QTRY_VERIFY(tab.emptyLabel()->isVisible());
        QCOMPARE(tab.emptyLabel()->text(), QStringLiteral("지정 폴더에 전송할 일반 파일이 없습니다."));
        QVERIFY(!tab.selectAllButton()->isVisible());
        QVERIFY(!tab.clearButton()->isVisible());
        QVERIFY(tab.refreshButton()->isVisible());
        QVERIFY(!tab.sendButton()->isEnabled());
        saveScreenshot(*shown.page, QStringLiteral("send_tab_missing_folder"));
    }
};

QTEST_MAIN(SendTabTest)
#include "test_send_tab.moc"
