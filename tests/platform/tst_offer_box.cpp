// The box that offers an action without waiting for an answer, as the program shows it (the real
// Qt box, offscreen).

#include "platform/widgets/dialog_presenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <QtTest>

// Drives the real presenter's offer through Qt widgets and checks what the user would see. Each
// test opens a window, makes an offer and finds the resulting box among the application's
// top-level widgets, since the test gets no handle to it from the call. One test then presses a
// button by its label; the other deletes the window instead.
class TstOfferBox : public QObject {
    Q_OBJECT
private slots:
    void offerDoesNotWaitAndRunsItsAction_data();
    void offerDoesNotWaitAndRunsItsAction();
    void offerGoesWithItsWindow();
};

namespace {

// Takes the first visible message box, so a test must have just one open; hidden boxes are passed
// over.
QMessageBox* shownBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

QAbstractButton* button(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

void TstOfferBox::offerDoesNotWaitAndRunsItsAction_data() {
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<int>("runs");
    QTest::newRow("Calibrate runs it") << "Calibrate" << 1;
    QTest::newRow("Not now does not") << "Not now" << 0;
}

void TstOfferBox::offerDoesNotWaitAndRunsItsAction() {
    QFETCH(QString, pressed);
    QFETCH(int, runs);
    QWidget window;
    window.setGeometry(20, 20, 300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int ran = 0;
    platform::QtDialogPresenter presenter;
    // Returns at once: nothing waits for the answer.
    presenter.offer(&window, QStringLiteral("Keying speed"), QStringLiteral("Off.\n\rAgain?"),
                    QStringLiteral("Calibrate"), [&ran] { ++ran; });
    QMessageBox* box = shownBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("Keying speed"));
    // The carriage return is dropped and the line feed kept: "Off.\n\rAgain?" shows as two lines.
    QCOMPARE(box->text(), QStringLiteral("Off.\nAgain?"));
    QVERIFY(!QApplication::activeModalWidget());
    // Beside the window, which goes on keying and taking keys behind it.
    QVERIFY2(!box->frameGeometry().intersects(window.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2").arg(box->x()).arg(box->y())));
    // Becomes null when the box is destroyed, where the raw pointer would dangle.
    QPointer<QMessageBox> watched = box;
    QAbstractButton* b = button(box, pressed);
    QVERIFY(b);
    b->click();
    // Compared without running events, so the action must run inside click(); only the box's
    // deletion may come later.
    QCOMPARE(ran, runs);
    QTRY_VERIFY(!watched); // closed and gone
}

void TstOfferBox::offerGoesWithItsWindow() {
    auto* window = new QWidget;
    window->show();
    platform::QtDialogPresenter presenter;
    presenter.offer(window, QStringLiteral("Keying speed"), QStringLiteral("Off."),
                    QStringLiteral("Calibrate"), [] {});
    QPointer<QMessageBox> box = shownBox();
    QVERIFY(box);
    // No events run between this and the check, so the box must be destroyed along with the
    // window, not by a deferred delete.
    delete window;
    QVERIFY(!box);
}

QTEST_MAIN(TstOfferBox)
#include "tst_offer_box.moc"
