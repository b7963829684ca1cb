// The WinKeyer port's settings in section WinKeyer of the serial settings file: read with the
// default for anything missing or unreadable, stored in place only when not default, and the
// link's path as the port makes it.

#include "file_bytes.h"
#include "settings/winkeyer_settings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using settings::WinKeyerSettings;

// Tests the WinKeyer settings in three stages: reading them from a file, writing them into one,
// and turning the link setting into a full path. Reading and writing use real files in a temporary
// folder, so exact bytes can be compared, and a round trip ties the two together. The path test
// touches no file: it passes fixed program and home folders, which keeps its results the same on
// any machine. Loading keeps a usable link as it was typed; `~` and relative paths are resolved
// later by winKeyerLinkPath.
class TstWinKeyerSettings : public QObject {
    Q_OBJECT
private slots:
    void load_data();
    void load();
    void loadMissingOrUnreadable();
    void store_data();
    void store();
    void storeIntoAFolderFails();
    void roundTrip_data();
    void roundTrip();
    void linkPath_data();
    void linkPath();
};

// A plain literal streamed into a table becomes a QString, which is why the link column takes
// literals while the file column needs an explicit QByteArray.
void TstWinKeyerSettings::load_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("link");
    const QByteArray head = "[WinKeyer]\r\n";
    QTest::newRow("no section") << QByteArray("[ComPort1]\r\nPort=COM1\r\n") << false << QString();
    QTest::newRow("on, Wine's com5") << head + "Enabled=1\r\nLink=~/.wine/dosdevices/com5\r\n"
                                     << true << "~/.wine/dosdevices/com5";
    QTest::newRow("names in other case")
        << QByteArray("[winkeyer]\nENABLED=1\nlink=/tmp/wk\n") << true << "/tmp/wk";
    // Blanks on both sides of the equals sign and at the end of the line are trimmed; otherwise "1
    // " would not count as 1 and the link would end in a space.
    QTest::newRow("blanks round the values") << head + "Enabled = 1 \r\nLink = /tmp/wk \r\n"
                                             << true << "/tmp/wk";
    QTest::newRow("Enabled=0 is off") << head + "Enabled=0\r\n" << false << QString();
    // Just the value 1 switches the port on; true, 2 and an empty value all leave it off.
    QTest::newRow("Enabled=true is off") << head + "Enabled=true\r\n" << false << QString();
    QTest::newRow("Enabled=2 is off") << head + "Enabled=2\r\n" << false << QString();
    QTest::newRow("Enabled empty is off") << head + "Enabled=\r\n" << false << QString();
    // A relative link is handed back unresolved, so storing it again keeps the operator's own
    // wording.
    QTest::newRow("relative link") << head + "Link=ports/wk\r\n" << false << "ports/wk";
    QTest::newRow("empty link is the default") << head + "Link=\r\n" << false << QString();
    // A trailing slash names a folder, where no link can be made, so the link falls back to the
    // default, an empty string.
    QTest::newRow("a folder is no link") << head + "Link=/tmp/\r\n" << false << QString();
    QTest::newRow("the home folder is no link") << head + "Link=~\r\n" << false << QString();
    // The tilde stands for the operator's home only when a slash follows it; the home of another
    // user is not looked up.
    QTest::newRow("~user is not read") << head + "Link=~root/wk\r\n" << false << QString();
    // A hex escape takes in as many hex digits as follow it. Here the r ends it; a letter from a
    // to f in that place would become part of the escape.
    QTest::newRow("UTF-8 path") << head + "Link=/tmp/J\xc3\xbcrgen/wk\r\n"
                                << false << QString::fromUtf8("/tmp/J\xc3\xbcrgen/wk");
    // Enabled=1 stands in the other section, so a search by key name alone would wrongly switch
    // the port on.
    QTest::newRow("keys of another section are not read")
        << QByteArray("[NetworkKeying]\r\nEnabled=1\r\n\r\n[WinKeyer]\r\nLink=/x\r\n") << false
        << "/x";
}

void TstWinKeyerSettings::load() {
    QFETCH(QByteArray, file);
    QFETCH(bool, enabled);
    QFETCH(QString, link);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    writeAll(path, file);
    const WinKeyerSettings s = settings::loadWinKeyerSettings(path);
    QCOMPARE(s.enabled, enabled);
    QCOMPARE(s.link, link);
}

// Two ways for reading to fail: no file at the path, and a folder in its place. Both must give the
// defaults.
void TstWinKeyerSettings::loadMissingOrUnreadable() {
    QTemporaryDir dir;
    const WinKeyerSettings defaults;
    QCOMPARE(settings::loadWinKeyerSettings(dir.filePath(QStringLiteral("dadUzada.ini"))),
             defaults);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    QCOMPARE(settings::loadWinKeyerSettings(dir.filePath(QStringLiteral("folder.ini"))), defaults);
    // Pins the defaults themselves; the comparisons above would hold whatever they were.
    QCOMPARE(defaults.enabled, false);
    QCOMPARE(defaults.link, QString());
}

void TstWinKeyerSettings::store_data() {
    QTest::addColumn<QByteArray>("before"); // "(missing)": no file
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QByteArray>("after");
    const QByteArray foreign = "; rig 2\r\n[ComPort1]\r\nPort=COM1\r\n\r\n[NetworkKeying]\r\n"
                               "Enabled=1\r\n";
    // The mark stands on both sides: readAll has to give the same text for an absent file, which
    // shows that storing defaults made none.
    QTest::newRow("defaults, no file: none made")
        << QByteArray("(missing)") << false << QString() << QByteArray("(missing)");
    QTest::newRow("defaults never set: the file byte for byte")
        << foreign << false << QString() << foreign;
    // The file already has Enabled=1 under NetworkKeying. That line must stay as it is and must
    // not be taken for the WinKeyer key.
    QTest::newRow("switched on: Enabled only")
        << foreign << true << QString() << foreign + "\r\n[WinKeyer]\r\nEnabled=1\r\n";
    QTest::newRow("a link of the operator's: Link only")
        << foreign << false << "~/.wine/dosdevices/com5"
        << foreign + "\r\n[WinKeyer]\r\nLink=~/.wine/dosdevices/com5\r\n";
    QTest::newRow("both") << QByteArray("(missing)") << true << "/tmp/wk"
                          << QByteArray("[WinKeyer]\r\nEnabled=1\r\nLink=/tmp/wk\r\n");
    // Keys already present are set to the default rather than removed, so Link stays with an empty
    // value, which loads as the default.
    QTest::newRow("back to the defaults: the keys there are kept, at the default")
        << QByteArray("[WinKeyer]\r\nEnabled=1\r\nLink=/tmp/wk\r\n") << false << QString()
        << QByteArray("[WinKeyer]\r\nEnabled=0\r\nLink=\r\n");
    // The two key lines are rewritten where they stand, with the key names in the program's own
    // spelling: link=/a becomes Link=/b. The section header's case, the unknown key, the note, the
    // bare line feeds, the order and the missing line end at the end of the file all stay.
    QTest::newRow("keys updated in place, the rest as it was")
        << QByteArray("[winkeyer]\nfoo=bar\nlink=/a\n; note\nenabled=0\n\n[Other]\nX=1") << true
        << "/b" << QByteArray("[winkeyer]\nfoo=bar\nLink=/b\n; note\nEnabled=1\n\n[Other]\nX=1");
    QTest::newRow("UTF-8 path kept as its bytes")
        << QByteArray("(missing)") << false << QString::fromUtf8("/tmp/J\xc3\xbcrgen/wk")
        << QByteArray("[WinKeyer]\r\nLink=/tmp/J\xc3\xbcrgen/wk\r\n");
}

void TstWinKeyerSettings::store() {
    QFETCH(QByteArray, before);
    QFETCH(bool, enabled);
    QFETCH(QString, link);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    if (before != "(missing)")
        writeAll(path, before);
    QVERIFY(settings::storeWinKeyerSettings(path, {enabled, link}));
    QCOMPARE(readAll(path), after);
}

// A folder takes the file's place, so the write cannot succeed and must be reported as false.
void TstWinKeyerSettings::storeIntoAFolderFails() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dadUzada.ini")));
    // Enabled is set so that there is something to write; with the defaults, a store may have
    // nothing to do.
    QVERIFY(!settings::storeWinKeyerSettings(path, {true, QString()}));
    // The failed store must not have removed or replaced the folder.
    QVERIFY(QFileInfo(path).isDir());
}

void TstWinKeyerSettings::roundTrip_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("link");
    QTest::newRow("on, default") << true << QString();
    // Enabled is at its default and gets no key, so false has to come back from its absence.
    QTest::newRow("off, Wine") << false << "~/.wine/dosdevices/com5";
    QTest::newRow("on, UTF-8") << true << QString::fromUtf8("/tmp/\xc3\xa9t\xc3\xa9/wk");
}

// Starts without a file, so the load sees just what the store wrote.
void TstWinKeyerSettings::roundTrip() {
    QFETCH(bool, enabled);
    QFETCH(QString, link);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    QVERIFY(settings::storeWinKeyerSettings(path, {enabled, link}));
    const WinKeyerSettings expected{enabled, link};
    QCOMPARE(settings::loadWinKeyerSettings(path), expected);
}

void TstWinKeyerSettings::linkPath_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("path");
    QTest::newRow("default: beside the program") << QString() << "/opt/vuzaz/winkeyer";
    QTest::newRow("home") << "~/.wine/dosdevices/com5"
                          << "/home/op/.wine/dosdevices/com5";
    QTest::newRow("absolute") << "/tmp/wk"
                              << "/tmp/wk";
    // Joined to the settings folder this is /opt/vuzaz/ports/../wk, and the result is expected
    // with the `..` already folded away.
    QTest::newRow("relative: in the settings folder") << "ports/../wk"
                                                      << "/opt/vuzaz/wk";
    // The link is passed in directly, without loading, so the path function has to refuse such a
    // link by itself.
    QTest::newRow("unreadable: the default") << "~root/wk"
                                             << "/opt/vuzaz/winkeyer";
}

void TstWinKeyerSettings::linkPath() {
    QFETCH(QString, link);
    QFETCH(QString, path);
    QCOMPARE(settings::winKeyerLinkPath({true, link}, QStringLiteral("/opt/vuzaz"),
                                        QStringLiteral("/home/op")),
             path);
}

// No application object is created; these tests need just files and strings.
QTEST_APPLESS_MAIN(TstWinKeyerSettings)
#include "tst_winkeyer_settings.moc"
