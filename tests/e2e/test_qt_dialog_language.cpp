/*
 * Switches the interface language of a running application three times, opens the folder picker
 * after each switch and reads the labels of its buttons. Language change and picker are both
 * coroutine tasks, so the test starts them and then polls for their effect while the event loop
 * runs. All rounds use the same window, which shows that a change takes hold without a restart.
 */
#include "launched_application.h"

#include "app/application.h"
#include "core/language.h"
#include "services/folder/folder_choice.h"
#include "services/folder/save_folder.h"
#include "services/interface_language.h"
#include "ui/page_model.h"
#include "ui/receiver_home_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Finds the picker among the top-level windows, since the test is given no pointer to it. Hidden
// dialogs are passed over, and nullptr means that none is showing yet, which lets a caller poll.
QFileDialog *openFileDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The texts of the open folder dialog's buttons.
QStringList dialogButtonTexts(QFileDialog &dialog)
{
    QStringList texts;
    for (const QDialogButtonBox *box : dialog.findChildren<QDialogButtonBox *>()) {
        for (const QAbstractButton *button : box->buttons())
            texts.append(button->text());
    }
    return texts;
}

} // namespace

// Qt's own dialogs in the application, here the folder picker, speak the
// interface language and follow the language menu.
class QtDialogLanguageTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theFolderPickerFollowsTheLanguage()
    {
        // No Bluetooth and no desktop services: only the window matters here.
        const QByteArray nowhere = "unix:path=" + QDir::tempPath().toUtf8() + "/corvane-no-bus";
        // Both addresses are set before launch(), because the application reaches for the bus as
        // it starts.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", nowhere);
        qputenv("DBUS_SESSION_BUS_ADDRESS", nowhere);
        LaunchedApplication application;
        QVERIFY(application.launch());
        Application &state = application.page->application();
        const PageModel &model = application.page->model();
        // The save folder is filled in some time after the window shows; the picker is not opened
        // before it is known.
        QTRY_VERIFY(state.saveFolder().path().has_value());

        // The buttons of the folder picker opened after choosing language.
        const auto pickerButtons = [&state, &model](const QString &language) {
            QStringList texts;
            // Taken before the change, so the wait can recognise a rebuild that follows it: with 4
            // here, it needs 5 or more. A wait that runs out returns an empty list, which fails
            // the caller's check.
            const quint64 rebuilds = model.rebuildCount();
            QCoro::connect(state.language().choose(languageFromCode(language)), &state, [] {});
            if (!QTest::qWaitFor([&] { return languageCode(state.language().language()) == language && model.rebuildCount() > rebuilds; }, 5000))
                return texts;
            // connect() returns at once and its callback sets the flag when the task ends, which
            // leaves the test free to handle the dialog in the meantime.
            bool picked = false;
            QCoro::connect(state.folderChoice().pick(), &state, [&picked] { picked = true; });
            if (!QTest::qWaitFor([] { return openFileDialog() != nullptr; }, 5000))
                return texts;
            QFileDialog *dialog = openFileDialog();
            // The labels are copied before reject() closes the dialog, so nothing is read from it
            // afterwards.
            texts = dialogButtonTexts(*dialog);
            dialog->reject();
            // The picker ends with its dialog, which lives in its frame.
            if (!QTest::qWaitFor([&picked] { return picked; }, 5000))
                texts.append(QStringLiteral("<the picker did not end>"));
            return texts;
        };
        const QStringList japanese = pickerButtons(QStringLiteral("ja"));
        QVERIFY2(japanese.contains(QStringLiteral("キャンセル")), qPrintable(japanese.join(u',')));
        const QStringList english = pickerButtons(QStringLiteral("en"));
        QVERIFY2(english.contains(QStringLiteral("Cancel")), qPrintable(english.join(u',')));
        const QStringList chinese = pickerButtons(QStringLiteral("zh"));
        QVERIFY2(chinese.contains(QStringLiteral("取消")), qPrintable(chinese.join(u',')));
    }
};

// launch() uses qApp and creates widgets, so a QApplication has to exist before the test runs;
// this macro makes one.
QTEST_MAIN(QtDialogLanguageTest)
#include "test_qt_dialog_language.moc"
