// Starting the program from a file manager: the archives named on the command line open in viewers
// (several at once each in its own), and a second start hands its archives to the program that runs
// already instead of starting another one.
#include "app/SingleInstance.h"
#include "viewer/FrmArcView.h"

#include <QLabel>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// An archive of one stored entry, written by the command-line tool built beside the program.
bool MakeArchive(const QString& path, const QString& entry) {
    const QString folder =
        QFileInfo(path).dir().filePath(QStringLiteral("src-") + QFileInfo(path).baseName());
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + entry);
    if (!file.open(QIODevice::WriteOnly) || file.write("data") != 4)
        return false;
    file.close();
    QProcess cli;
    cli.setWorkingDirectory(folder);
    cli.start(QStringLiteral(TOBOLAR_BIN_DIR "/tobolar-cli"),
              {QStringLiteral("pack"), QStringLiteral("-0"), path, entry});
    return cli.waitForFinished(30000) && cli.exitCode() == 0;
}

// A socket file that nobody listens on, as a program killed while it listened leaves behind.
bool MakeStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(),
                std::min<size_t>(name.size(), sizeof address.sun_path - 1));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

// Hands `arguments` over from another thread, as a second program would, while this thread's event
// loop lets the listening side answer.
bool SendFromAnotherThread(const TSingleInstance& sender, const QStringList& arguments) {
    std::atomic<bool> done = false;
    bool delivered = false;
    std::thread client([&] {
        delivered = sender.SendToRunning(arguments);
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 20000)
        QTest::qWait(10);
    client.join();
    return delivered;
}

} // namespace

class DesktopLaunchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void archiveArgumentsAreExistingFiles();
    void archivesOpenOneViewerEach();
    void rarArchiveIsListed();
    void secondStartHandsOverItsArguments_data();
    void secondStartHandsOverItsArguments();
    void nobodyListening();
    void staleSocketIsTakenOver();
    void secondProgramEndsAtOnce();

private:
    QTemporaryDir dir_;
    QString first_;
    QString second_;
};

void DesktopLaunchTest::initTestCase() {
    QVERIFY(dir_.isValid());
    first_ = dir_.filePath(QStringLiteral("pierwsze.zip"));
    second_ = dir_.filePath(QStringLiteral("drugie archiwum.zip"));
    QVERIFY(MakeArchive(first_, QStringLiteral("a.txt")));
    QVERIFY(MakeArchive(second_, QStringLiteral("b.txt")));
}

void DesktopLaunchTest::archiveArgumentsAreExistingFiles() {
    QDir::setCurrent(dir_.path());
    const QStringList found = ArchiveArguments(
        {QStringLiteral("pierwsze.zip"), QStringLiteral("missing.zip"), dir_.path(), QString(), second_});
    QCOMPARE(found, QStringList({first_, second_}));
}

void DesktopLaunchTest::archivesOpenOneViewerEach() {
    TViewArcFrm programViewer;
    QCOMPARE(programViewer.ArchiveName(), QString());

    ShowArchives({first_});
    QVERIFY(programViewer.isVisible());
    QCOMPARE(programViewer.ArchiveName(), first_);
    QCOMPARE(programViewer.SortGrid->item(0, 0)->text(), QStringLiteral("a.txt"));

    // The same archive again stays in its viewer; another one gets a viewer of its own.
    ShowArchives({first_, second_});
    QList<TViewArcFrm*> others;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<TViewArcFrm*>(window); viewer && viewer != &programViewer)
            others << viewer;
    QCOMPARE(others.size(), 1);
    QCOMPARE(programViewer.ArchiveName(), first_);
    QCOMPARE(others[0]->ArchiveName(), second_);
    QCOMPARE(others[0]->SortGrid->item(0, 0)->text(), QStringLiteral("b.txt"));
    QVERIFY(others[0]->isVisible());
    // It opens beside the program's viewer, not right over it.
    QCOMPARE(others[0]->pos(), programViewer.pos() + QPoint(28, 28));
    QCOMPARE(ViewArcFrm, &programViewer);

    // A closed viewer of its own is freed; the program's viewer only hides.
    QPointer<TViewArcFrm> other = others[0];
    other->close();
    QTRY_VERIFY(other.isNull());
    programViewer.close();
    QVERIFY(programViewer.isHidden());

    // Once hidden, the program's viewer takes the next archive.
    ShowArchives({second_});
    QCOMPARE(programViewer.ArchiveName(), second_);
}

// A RAR archive opened from the file manager is listed as a ZIP archive is.
void DesktopLaunchTest::rarArchiveIsListed() {
    const QString archive = dir_.filePath(QStringLiteral("sample.rar"));
    QVERIFY(QFile::copy(QStringLiteral(TOBOLAR_FIXTURES_DIR "/rar/test_read_format_rar.rar"), archive));
    TViewArcFrm programViewer;
    ShowArchives({archive});
    QCOMPARE(programViewer.ArchiveName(), archive);
    QStringList rows;
    for (int row = 0; row < programViewer.SortGrid->rowCount(); ++row)
        rows << programViewer.SortGrid->item(row, 0)->text() + QLatin1Char(' ') +
                    programViewer.SortGrid->item(row, 2)->text();
    QVERIFY2(rows.contains(QStringLiteral("testdir/test.txt 20")), qPrintable(rows.join(QLatin1Char(','))));
    QVERIFY2(rows.contains(QStringLiteral("test.txt 20")), qPrintable(rows.join(QLatin1Char(','))));
}

void DesktopLaunchTest::secondStartHandsOverItsArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("one archive") << QStringList{QStringLiteral("/tmp/a.zip")};
    QTest::newRow("several, with blanks and Polish letters")
        << QStringList{QStringLiteral("/tmp/zażółć gęślą.zip"), QStringLiteral("/tmp/b c.rar")};
    QTest::newRow("none: bring the program to the front") << QStringList{};
}

void DesktopLaunchTest::secondStartHandsOverItsArguments() {
    QFETCH(QStringList, arguments);
    const QString socket = dir_.filePath(QStringLiteral("handover.socket"));
    TSingleInstance running(socket);
    QVERIFY(running.Listen());
    QSignalSpy received(&running, &TSingleInstance::ArgumentsReceived);

    TSingleInstance later(socket);
    QVERIFY(SendFromAnotherThread(later, arguments));
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received[0][0].toStringList(), arguments);
}

void DesktopLaunchTest::nobodyListening() {
    TSingleInstance later(dir_.filePath(QStringLiteral("nobody.socket")));
    QVERIFY(!later.SendToRunning({first_}));
}

void DesktopLaunchTest::staleSocketIsTakenOver() {
    const QString socket = dir_.filePath(QStringLiteral("stale.socket"));
    QVERIFY(MakeStaleSocket(socket));
    TSingleInstance later(socket);
    QVERIFY(!later.SendToRunning({first_}));

    TSingleInstance running(socket);
    QVERIFY(running.Listen());
    QSignalSpy received(&running, &TSingleInstance::ArgumentsReceived);
    QVERIFY(SendFromAnotherThread(later, {first_}));
    QTRY_COMPARE(received.size(), 1);
}

// The real program: started a second time with an archive, it hands the archive over and ends while
// the first one runs on.
void DesktopLaunchTest::secondProgramEndsAtOnce() {
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString program = QStringLiteral(TOBOLAR_BIN_DIR "/tobolar");

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(program, {});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(runtime.filePath(QStringLiteral("tobolar.socket"))), 20000);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(program, {first_});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    QVERIFY(first.waitForFinished(20000));
}

QTEST_MAIN(DesktopLaunchTest)
#include "DesktopLaunchTest.moc"
