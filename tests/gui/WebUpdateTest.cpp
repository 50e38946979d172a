// The web update window and its component against a local web server: the page values, the version
// rule, what the user is told at each outcome of a check, the description window, and that only a
// complete download whose signature verifies gets its name and is started, with its arguments and
// without a shell. Keys and signatures are made with the openssl commands the README gives.
#include "LocalWebServer.h"
#include "ModalScript.h"
#include "app/FrmMain.h"
#include "update/FrmMainUpdate.h"
#include "update/FrmMessageUpdate.h"
#include "update/kvUpdateInfoDlg.h"
#include "update/kvUpdatePage.h"
#include "update/kvUpdateSignature.h"
#include "update/kvWebUpdate.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QNetworkProxy>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

namespace {

// The page is served here. The same address goes into the settings and the product info, and
// OnRequest keys on it to record the wait window.
const QByteArray kPagePath = "/~freeware/update/kelmit_update.html";
const QByteArray kDescriptionPath = "/opis.html";
// The page's Download value points here, so Hits on this path shows whether a run went as far as
// downloading.
const QByteArray kDownloadPath = "/pliki/tobolar-update.sh";
// The ClientSideName the page publishes. A verified download is expected under exactly this name
// inside tempFolder_.
const QString kClientName = QStringLiteral("tobolar-update.sh");

// These texts are compared character for character with what the message boxes say, spacing and
// line break included. A change of wording in the component must be made here too.
const QString kNoUpdate = QStringLiteral("Brak pliku aktualizacji!");
const QString kWebError = QStringLiteral("Nie mogę pobrać danych z sieci web!");
// Holds both the installed version set in init (3.0.1) and the default published one from Page
// (3.1), so it only matches runs with those two values.
const QString kAskUpdate31 = QStringLiteral(
    "Twoja wersja to 3.0.1, nowa wersja 3.1 jest dostępna \ndo pobrania. Czy mam aktualizować teraz ?");
const QString kAskDescription = QStringLiteral("Czy chcesz przeczytać informację o programie ?");
const QString kDownloaded = QStringLiteral("Pobieranie aktualizacji zakończone.");
// Logged in place of a message text when the description dialog appears, so log_ still shows where
// in the run that window came.
const QString kDescriptionWindow = QStringLiteral("description window");

// Values of the published page to replace, or with an empty value to leave out.
using TChanges = QMap<QString, QString>;

// The update: a script that writes each of its arguments on a line of the file its first argument
// names. Padding makes it large enough to arrive in several pieces.
QByteArray UpdateScript() {
    // "$1" is both the first argument and the output file, so the marker's first line is its own
    // path. printf '%s\n' "$@" writes each argument on its own line exactly as received.
    QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$1\"\n";
    // At roughly 40 bytes a line, this makes the script about 160 KB.
    for (int i = 0; i < 4000; ++i)
        script += "# padding line " + QByteArray::number(i) + " of the update script\n";
    return script;
}

// Any failure is fatal to the whole test run, not just one test, because the keys and signatures
// every test needs come from here.
QString RunOpenssl(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    openssl.write(input);
    // Closing stdin gives commands that read from it an end of input; otherwise they would wait
    // until waitForFinished gives up.
    openssl.closeWriteChannel();
    // waitForFinished returns false on its 30 s default timeout, and also when openssl cannot be
    // started at all.
    if (!openssl.waitForFinished() || openssl.exitCode() != 0)
        qFatal("openssl %s failed: %s", qPrintable(arguments.join(' ')),
               openssl.readAllStandardError().constData());
    // The output is returned as base64, so raw DER keys and signatures can go straight into
    // settings and meta values. For genpkey -out nothing is printed and the result is ignored.
    return QString::fromLatin1(openssl.readAllStandardOutput().toBase64());
}

} // namespace

// Drives the real update window against LocalWebServer. initTestCase sets up shared state once,
// init resets the per-run fields before each test function and each data row, and cleanup checks
// that the component ended idle.
class WebUpdateTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void metaValues_data();
    void metaValues();
    void versionComparison_data();
    void versionComparison();
    void plainFileNames_data();
    void plainFileNames();
    void signatures_data();
    void signatures();

    void windowsHaveTheirDesign();
    void menuItemOnlyShowsTheWindow();
    void checkOutcomes_data();
    void checkOutcomes();
    void pressingTwiceRunsTwice();
    void verifiedUpdateIsStartedWithItsArguments();
    void refusedDownloadsLeaveNothing_data();
    void refusedDownloadsLeaveNothing();
    void descriptionWindow_data();
    void descriptionWindow();
    void existingFile_data();
    void existingFile();
    void closingTheWindowEndsTheDownload();

private:
    // The page as the maker publishes it, with `changes` replacing or (empty) removing values.
    QByteArray Page(const TChanges& changes = {}) const;
    // The base64 signature of `data` made with `key`.
    QString Sign(const QByteArray& data, const QString& key) const;
    // Serves the page and a correctly signed update.
    void Publish(const TChanges& changes = {});
    // Presses "P&obierz" and answers every window of the run: Yes to updating, the test's choices to
    // the description and the overwrite questions, OK to the rest. What each window said is logged.
    void RunCheck();
    // Answers one modal window that ModalScript hands over, logging what it said and choosing a
    // button from the per-run choices.
    void Respond(QWidget* modal);
    // Hidden is included so that a dot-named partial download left behind would also be counted.
    QStringList TempFolderEntries() const { return QDir(tempFolder_).entryList(QDir::Files | QDir::Hidden); }
    // The five value labels joined with '|', in the order product, author, e-mail, your version,
    // web version; checkOutcomes_data builds its expected strings in the same order.
    QString Labels() const;

    // Every file the tests make lives under this one folder: the keys, the signing input, the
    // settings, the marker and the redirected temp folder. QTemporaryDir removes it when the test
    // object is destroyed.
    QTemporaryDir work_{QDir::currentPath() + QStringLiteral("/webupdate-XXXXXX")};
    // The component downloads here, because QDir::tempPath follows TMPDIR once initTestCase has
    // set it.
    QString tempFolder_;
    // The started update writes its arguments into this file, so its existence proves the update
    // was run.
    QString marker_;
    QString keyFile_;
    QString otherKeyFile_;
    // The base64 DER public key of keyFile_, stored in the settings as the key the component
    // trusts.
    QString publicKey_;
    QByteArray update_;
    LocalWebServer server_;
    // Owned by the test and deleted in cleanupTestCase. Their constructors must set the global
    // FrmMainWindowUpdate and FrmMessage pointers, which initTestCase checks.
    TMainForm* mainForm_ = nullptr;
    TFrmMainWindowUpdate* form_ = nullptr;
    TFrmMessage* message_ = nullptr;

    // Per run.
    QStringList log_;
    // Stays null until the first modal of a run, which is how Respond knows to take the labels
    // only once. QString::clear makes it null again.
    QString labelsAtFirstMessage_;
    // One entry for each page request: the wait window's text, or an empty string if it was hidden
    // at that moment.
    QStringList waitWindowAtRequest_;
    bool acceptUpdate_ = true;
    bool readDescription_ = false;
    bool overwrite_ = false;
    bool untickShowInfo_ = false;
    bool acceptDescription_ = true;
    QString descriptionShown_;
    // -1 means the "download finished" message never appeared.
    int progressAtEnd_ = -1;
};

// ---- set-up

void WebUpdateTest::initTestCase() {
    QVERIFY(work_.isValid());
    // Without this, a proxy from the environment could take the requests meant for the local
    // server.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    tempFolder_ = work_.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tempFolder_));
    // The component reads its download folder from QDir::tempPath, so this must happen before
    // anything uses it. The next line proves it took effect.
    qputenv("TMPDIR", QFile::encodeName(tempFolder_));
    QCOMPARE(QDir::tempPath(), tempFolder_);
    marker_ = work_.filePath(QStringLiteral("marker"));
    // Keeps the test's settings away from the user's own. It must come before the QSettings below
    // and before the forms are built.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       work_.filePath(QStringLiteral("config")));

    // The maker's one-off key set-up, and a stranger's key.
    keyFile_ = work_.filePath(QStringLiteral("release-key.pem"));
    otherKeyFile_ = work_.filePath(QStringLiteral("other-key.pem"));
    RunOpenssl({"genpkey", "-algorithm", "ed25519", "-out", keyFile_});
    RunOpenssl({"genpkey", "-algorithm", "ed25519", "-out", otherKeyFile_});
    // The DER SubjectPublicKeyInfo of an Ed25519 key is 44 bytes, so this is 60 base64 characters
    // ending in one '='.
    publicKey_ = RunOpenssl({"pkey", "-in", keyFile_, "-pubout", "-outform", "DER"});
    update_ = UpdateScript();

    QVERIFY(server_.Listen());
    // Runs on every request. Recording the wait window here is how the tests prove it was showing
    // while the page was being fetched. message_ is only read once requests arrive, after it has
    // been created below.
    server_.OnRequest = [this](const QByteArray& path) {
        if (path == kPagePath)
            waitWindowAtRequest_ << (message_->isVisible() ? message_->PanelMsg->text() : QString());
    };
    {
        // The scope ends before the forms are constructed, so the values are written before
        // TFrmMainWindowUpdate reads its address and key; windowsHaveTheirDesign checks the key.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Quenvar", "Tobolar");
        settings.setValue("WebUpdate/URL", server_.Url(kPagePath).toString());
        settings.setValue("WebUpdate/PublicKey", publicKey_);
    }
    mainForm_ = new TMainForm;
    form_ = new TFrmMainWindowUpdate;
    message_ = new TFrmMessage;
    QCOMPARE(FrmMainWindowUpdate, form_);
    QCOMPARE(FrmMessage, message_);
    // Short enough to keep failing runs quick. checkOutcomes lowers it for the silent server and
    // sets it back to this value afterwards.
    form_->WebUpdate->SetTimeout(2000);
}

void WebUpdateTest::cleanupTestCase() {
    // Deleted in reverse order of creation, and each destructor must clear its global pointer.
    delete message_;
    delete form_;
    delete mainForm_;
    QVERIFY(!FrmMessage);
    QVERIFY(!FrmMainWindowUpdate);
}

void WebUpdateTest::init() {
    server_.Reset();
    log_.clear();
    labelsAtFirstMessage_.clear();
    waitWindowAtRequest_.clear();
    acceptUpdate_ = true;
    readDescription_ = false;
    overwrite_ = false;
    untickShowInfo_ = false;
    acceptDescription_ = true;
    descriptionShown_.clear();
    progressAtEnd_ = -1;
    // Shown again each time because menuItemOnlyShowsTheWindow and closingTheWindowEndsTheDownload
    // leave the window hidden.
    form_->show();
    // Restores the address, since checkOutcomes points it at a closed port or a local file. 3.0.1
    // is the installed version that every version message here assumes.
    form_->WebUpdate->SetProductInfo({server_.Url(kPagePath).toString(), QStringLiteral("3.0.1")});
}

void WebUpdateTest::cleanup() {
    // A test that leaves a download or check still running fails here.
    QVERIFY(!form_->WebUpdate->Busy());
    // Empties the temp folder so that each test's TempFolderEntries comparison starts from
    // nothing.
    for (const QString& name : TempFolderEntries())
        QFile::remove(QDir(tempFolder_).filePath(name));
    QFile::remove(marker_);
}

// The defaults describe a correctly signed 3.1 release that is newer than the installed 3.0.1.
QByteArray WebUpdateTest::Page(const TChanges& changes) const {
    TChanges values = {
        {"Product", "Tobolar"},
        {"Version", "3.1"},
        {"Author", "Quenvar"},
        {"Email", "tobolar@quenvar.example"},
        {"Download", QString::fromLatin1(kDownloadPath)},
        {"ClientSideName", kClientName},
        {"mxRunParameters", QStringLiteral("\"%1\" --cicho \"dwa słowa\" \"$(touch %2)\"")
                                .arg(marker_, work_.filePath(QStringLiteral("pwned")))},
        {"mxSignature", Sign(update_, keyFile_)},
    };
    // An empty value removes the key, so a test can publish a missing value but never an empty
    // one.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isEmpty())
            values.remove(it.key());
        else
            values.insert(it.key(), it.value());
    }
    QString html = QStringLiteral("<html><head><title>Tobolar</title>\n");
    // QMap iterates in key order, so the tags come out sorted with capitals first. Values are
    // HTML-escaped, for example the quotes in mxRunParameters become &quot;, so the component's
    // parser must decode character references.
    for (auto it = values.begin(); it != values.end(); ++it)
        html +=
            QStringLiteral("<meta name=\"%1\" content=\"%2\">\n").arg(it.key(), it.value().toHtmlEscaped());
    // This body text is what the description window shows when no mxRedirection is given.
    html += QStringLiteral("</head><body><p>Strona aktualizacji programu Tobolar.</p></body></html>\n");
    return html.toUtf8();
}

// `openssl pkeyutl -sign -rawin -inkey KEY -in FILE` as the README gives it.
QString WebUpdateTest::Sign(const QByteArray& data, const QString& key) const {
    // One fixed file, overwritten by every call.
    const QString file = work_.filePath(QStringLiteral("to-sign"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(file));
    out.close();
    // -rawin signs the message itself, as Ed25519 requires. The 64-byte signature comes back as 88
    // base64 characters.
    return RunOpenssl({"pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", file});
}

void WebUpdateTest::Publish(const TChanges& changes) {
    server_.Set(kPagePath, {Page(changes)});
    server_.Set(kDownloadPath, {update_});
}

QString WebUpdateTest::Labels() const {
    return QStringList{form_->LabProductName->text(), form_->LabAuthor->text(), form_->LabEmail->text(),
                       form_->LabYourVersion->text(), form_->LabWebVersion->text()}
        .join('|');
}

void WebUpdateTest::Respond(QWidget* modal) {
    // Captures what the window showed at the moment the first message of the run appeared.
    if (labelsAtFirstMessage_.isNull())
        labelsAtFirstMessage_ = Labels();
    // The description dialog's text varies with the page, so a fixed marker is logged instead and
    // its text is kept separately.
    if (auto* dialog = qobject_cast<TkvUpdateInfoDlg*>(modal)) {
        log_ << kDescriptionWindow;
        descriptionShown_ = dialog->Browser->toPlainText();
        if (untickShowInfo_)
            dialog->CheckShowInfo->setChecked(false);
        (acceptDescription_ ? dialog->BtnOk : dialog->BtnCancel)->click();
        return;
    }
    auto* box = qobject_cast<QMessageBox*>(modal);
    // Any other window is described in the log and closed, so an unexpected window shows up in the
    // comparisons instead of halting the run.
    if (!box) {
        log_ << ModalScript::Describe(modal);
        ModalScript::Close(modal);
        return;
    }
    const QString text = box->text();
    log_ << text;
    // Read while the final message box is still open, so this is the value the user sees when told
    // the download is complete.
    if (text == kDownloaded)
        progressAtEnd_ = form_->ProgressBar->value();
    QMessageBox::StandardButton button = QMessageBox::Ok;
    // A prefix match, because the rest of the question carries both version numbers.
    if (text.startsWith(QLatin1String("Twoja wersja")))
        button = acceptUpdate_ ? QMessageBox::Yes : QMessageBox::No;
    else if (text == kAskDescription)
        button = readDescription_ ? QMessageBox::Yes : QMessageBox::No;
    else if (text.contains(QStringLiteral("już istnieje")))
        button = overwrite_ ? QMessageBox::Yes : QMessageBox::No;
    box->button(button)->click();
}

void WebUpdateTest::RunCheck() {
    ModalScript script;
    // Ten answers are queued, more than the at most five windows any of these runs expects.
    for (int i = 0; i < 10; ++i)
        script.Add([this](QWidget* modal) { Respond(modal); });
    QTest::mouseClick(form_->BtnUpdate, Qt::LeftButton);
    // A check can take several downloads' worth of time, hence 15 s. The component must then have
    // hidden its wait window.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->WebUpdate->Busy(), 15000);
    QVERIFY(!message_->isVisible());
}

// ---- the page, the version rule, names and signatures

void WebUpdateTest::metaValues_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("name first") << R"(<meta name="Version" content="3.1">)"
                                << "Version"
                                << "3.1";
    QTest::newRow("content first, single quotes") << R"(<META CONTENT='3.1' NAME='Version'>)"
                                                  << "Version"
                                                  << "3.1";
    // The name is matched without regard to case: "version" is found when "Version" is asked for.
    QTest::newRow("unquoted, other case, self-closing") << "<meta name=version content=3.1 />"
                                                        << "Version"
                                                        << "3.1";
    // &amp; decodes to &, &#50; to 2 and &#x33; to 3, giving "b=23".
    QTest::newRow("references decoded") << R"(<meta name="Download" content="/get?a=1&amp;b=&#50;&#x33;">)"
                                        << "Download"
                                        << "/get?a=1&b=23";
    // When a name appears twice, the first tag wins.
    QTest::newRow("first of several") << R"(<meta name="Author" content="A"><meta name="Author" content="B">)"
                                      << "Author"
                                      << "A";
    // A link tag is not read even with matching attributes, and a meta tag without content gives
    // an empty value.
    QTest::newRow("other tags ignored") << R"(<link name="Version" content="9"><meta name="Product">)"
                                        << "Version"
                                        << "";
    QTest::newRow("missing") << R"(<meta name="Product" content="Tobolar">)"
                             << "Version"
                             << "";
}

void WebUpdateTest::metaValues() {
    QFETCH(QString, html);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(MetaValue(html, name), value);
}

void WebUpdateTest::versionComparison_data() {
    QTest::addColumn<QString>("published");
    QTest::addColumn<bool>("newer");
    QTest::newRow("3.1") << "3.1" << true;
    QTest::newRow("3.0.2") << "3.0.2" << true;
    QTest::newRow("4") << "4" << true;
    QTest::newRow("3.0.1 same") << "3.0.1" << false;
    // The rows expect a fourth part not to make a version newer than 3.0.1, and a missing part to
    // count as 0, so "3" is not newer either.
    QTest::newRow("3.0.1.1 has a part more") << "3.0.1.1" << false;
    QTest::newRow("3 is 3.0.0") << "3" << false;
    QTest::newRow("2.9.9") << "2.9.9" << false;
    // 3.x.5 reads as 3.0.5, and 5 > 1 decides; 3.0.x reads as 3.0.0, which is older.
    QTest::newRow("3.x.5: x counts as 0, 5 decides") << "3.x.5" << true;
    QTest::newRow("3.0.x: x counts as 0") << "3.0.x" << false;
    // 10 is compared as a number against 1.
    QTest::newRow("3.0.10 is numeric") << "3.0.10" << true;
}

void WebUpdateTest::versionComparison() {
    QFETCH(QString, published);
    QFETCH(bool, newer);
    QCOMPARE(IsNewerVersion(published, QStringLiteral("3.0.1")), newer);
}

void WebUpdateTest::plainFileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("plain") << "tobolar-3.1.run" << true;
    QTest::newRow("dots inside") << "tobolar.3.1.deb" << true;
    QTest::newRow("parent") << "../x" << false;
    QTest::newRow("dot dot only") << ".." << false;
    // Two dots anywhere in the name reject it, not only as a path part.
    QTest::newRow("dot dot inside") << "a..b" << false;
    QTest::newRow("folder") << "sub/x" << false;
    QTest::newRow("absolute") << "/etc/x" << false;
    // Backslashes are refused too, so a name cannot act as a path on any platform.
    QTest::newRow("backslash") << "..\\x" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("control character") << "x\ny" << false;
}

void WebUpdateTest::plainFileNames() {
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(IsPlainFileName(name), plain);
}

void WebUpdateTest::signatures_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("verifies");
    const QByteArray data = "the update";
    const QString good = Sign(data, keyFile_);
    // Flips the lowest bit of byte 10 of the decoded signature and encodes it again.
    QByteArray flipped = QByteArray::fromBase64(good.toLatin1());
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    QTest::newRow("good") << data << good << publicKey_ << true;
    // The data differs only in its last letter.
    QTest::newRow("other data") << QByteArray("the updatf") << good << publicKey_ << false;
    QTest::newRow("flipped bit") << data << QString::fromLatin1(flipped.toBase64()) << publicKey_ << false;
    QTest::newRow("stranger's key") << data << Sign(data, otherKeyFile_) << publicKey_ << false;
    QTest::newRow("no signature") << data << QString() << publicKey_ << false;
    // '!' is not in the base64 alphabet.
    QTest::newRow("not base64") << data << QString("!!" + good.mid(2)) << publicKey_ << false;
    // 40 characters decode to 30 bytes, fewer than the 64 an Ed25519 signature has.
    QTest::newRow("short signature") << data << good.left(40) << publicKey_ << false;
    QTest::newRow("no key") << data << good << QString() << false;
    // Drops the final '=' and appends "AAAA", so the text decodes to more bytes than the DER key
    // holds.
    QTest::newRow("key with trailing bytes")
        << data << good << QString(publicKey_.chopped(1) + "AAAA") << false;
}

void WebUpdateTest::signatures() {
    QFETCH(QByteArray, data);
    QFETCH(QString, signature);
    QFETCH(QString, key);
    QFETCH(bool, verifies);
    QCOMPARE(VerifyUpdateSignature(data, signature, key), verifies);
}

// ---- the windows

void WebUpdateTest::windowsHaveTheirDesign() {
    QCOMPARE(form_->windowTitle(), QString(" Aktualizacja ..."));
    QCOMPARE(form_->size(), QSize(352, 225));
    QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form_->GroupBox->title(), QString("  Informacja o wersji :  "));
    const QList<QLabel*> captions = {form_->Label1, form_->Label4, form_->Label5, form_->Label2,
                                     form_->Label3};
    QStringList texts;
    for (QLabel* label : captions)
        texts << label->text();
    QCOMPARE(texts,
             QStringList({"Nazwa produktu:", "Autor:", "E-mail:", "Twoja wersja :", "Wersja w sieci web :"}));
    // The captions must run from top to bottom in the listed order, which is not their numeric
    // order.
    for (int i = 1; i < captions.size(); ++i)
        QVERIFY(captions[i]->y() > captions[i - 1]->y());
    QCOMPARE(form_->ProgressBar->minimum(), 0);
    QCOMPARE(form_->ProgressBar->maximum(), 100);
    QCOMPARE(form_->BtnUpdate->text(), QString("P&obierz"));
    QCOMPARE(form_->BtnUpdate->toolTip(), QString("Pobierz"));
    QCOMPARE(form_->BtnExit->text(), QString("Za&kończ"));
    QCOMPARE(form_->BtnExit->toolTip(), QString("Zakończ"));
    QCOMPARE(form_->BtnExit->cursor().shape(), Qt::PointingHandCursor);

    const TkvWebUpdate& web = *form_->WebUpdate;
    QVERIFY(web.Options().Contains(TUpdateOption::uoRunUpdate));
    QVERIFY(!web.Options().Contains(TUpdateOption::uoOverwrite));
    // These are the meta names the component reads for the file name, the description address and
    // the run parameters.
    QCOMPARE(web.TagInfo().ClientFileName, QString("ClientSideName"));
    QCOMPARE(web.TagInfo().RedirectionURL, QString("mxRedirection"));
    QCOMPARE(web.TagInfo().RunParameters, QString("mxRunParameters"));
    QCOMPARE(web.InfoCaption().CheckBox, QString("&Zawsze pokazuj opis programu"));
    QCOMPARE(web.InfoCaption().CancelButton, QString("&Anuluj"));
    // The address and the key come from the settings; without them the defaults hold.
    QCOMPARE(web.TrustedKey(), publicKey_);
    // Only the shape of the built-in address is checked, because the settings written in
    // initTestCase replace it.
    QVERIFY(QString(TFrmMainWindowUpdate::DefaultUrl).startsWith("https://"));
    QVERIFY(QString(TFrmMainWindowUpdate::DefaultUrl).endsWith("/~freeware/update/kelmit_update.html"));

    QCOMPARE(message_->size(), QSize(247, 58));
    QVERIFY(message_->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(message_->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(message_->PanelMsg->font().bold());
    QCOMPARE(message_->PanelMsg->font().pixelSize(), 13);
}

void WebUpdateTest::menuItemOnlyShowsTheWindow() {
    Publish();
    form_->hide();
    mainForm_->MenuWebUpdate->trigger();
    QVERIFY(form_->isVisible());
    // Gives any unwanted request time to reach the server before the hit count is read.
    QTest::qWait(100);
    QCOMPARE(server_.Hits(kPagePath), 0);
    QVERIFY(!form_->WebUpdate->Busy());
    QTest::mouseClick(form_->BtnExit, Qt::LeftButton);
    QVERIFY(!form_->isVisible());
}

// ---- checks

void WebUpdateTest::checkOutcomes_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("labels");
    // %1 is the published version. The product, author and e-mail labels are filled from the page
    // even when the check then reports an error.
    const QString filled = QStringLiteral("Tobolar|Quenvar|tobolar@quenvar.example|3.0.1|%1");
    QTest::newRow("same version") << "page" << Page({{"Version", "3.0.1"}}) << QStringList{kNoUpdate}
                                  << filled.arg("3.0.1");
    QTest::newRow("3.0.1.1 is not newer")
        << "page" << Page({{"Version", "3.0.1.1"}}) << QStringList{kNoUpdate} << filled.arg("3.0.1.1");
    QTest::newRow("older") << "page" << Page({{"Version", "2.9"}}) << QStringList{kNoUpdate}
                           << filled.arg("2.9");
    QTest::newRow("3.1 is newer, declined")
        << "page" << Page() << QStringList{kAskUpdate31} << filled.arg("3.1");
    // A page without a version or without a product is a web error, but the values it does carry
    // still reach the labels.
    QTest::newRow("no version") << "page" << Page({{"Version", ""}}) << QStringList{kWebError}
                                << filled.arg("");
    QTest::newRow("no product") << "page" << Page({{"Product", ""}}) << QStringList{kWebError}
                                << "|Quenvar|tobolar@quenvar.example|3.0.1|3.1";
    // "missing" serves nothing at the page path. Only the installed version is then shown.
    QTest::newRow("not found") << "missing" << QByteArray() << QStringList{kWebError} << "|||3.0.1|";
    QTest::newRow("closed port") << "closed" << QByteArray() << QStringList{kWebError} << "|||3.0.1|";
    QTest::newRow("silent server") << "silent" << QByteArray() << QStringList{kWebError} << "|||3.0.1|";
    QTest::newRow("address not on the web")
        << "file" << QByteArray() << QStringList{kWebError} << "|||3.0.1|";
}

void WebUpdateTest::checkOutcomes() {
    QFETCH(QString, server);
    QFETCH(QByteArray, page);
    QFETCH(QStringList, messages);
    QFETCH(QString, labels);

    // Declared here so it outlives the branch. It listens, takes a free port, then closes, so
    // connecting to that port should be refused.
    QTcpServer closed;
    if (server == "page") {
        server_.Set(kPagePath, {page});
    } else if (server == "silent") {
        server_.Set(kPagePath, {{}, LocalWebServer::Answer::Silent});
        form_->WebUpdate->SetTimeout(300);
    } else if (server == "closed") {
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        form_->WebUpdate->SetProductInfo({QStringLiteral("http://127.0.0.1:%1/x.html").arg(port), "3.0.1"});
    } else if (server == "file") {
        form_->WebUpdate->SetProductInfo({QUrl::fromLocalFile(work_.filePath("x.html")).toString(), "3.0.1"});
    }
    // A newer version is declined: no description is asked for and nothing is downloaded.
    acceptUpdate_ = false;
    RunCheck();
    form_->WebUpdate->SetTimeout(2000);
    QCOMPARE(log_, messages);
    QCOMPARE(labelsAtFirstMessage_, labels);
    QCOMPARE(server_.Hits(kDownloadPath), 0);
    // Only the rows served from the local page have a request during which the wait window could
    // be checked.
    if (server == "page")
        QCOMPARE(waitWindowAtRequest_, QStringList{"   Sprawdzanie czy jest nowa wersja   "});
}

void WebUpdateTest::pressingTwiceRunsTwice() {
    server_.Set(kPagePath, {Page({{"Version", "3.0.1"}, {"Author", "Pierwszy"}})});
    RunCheck();
    QCOMPARE(form_->LabAuthor->text(), QString("Pierwszy"));
    server_.Set(kPagePath, {Page({{"Version", "3.0.1"}, {"Author", "Drugi"}})});
    // log_ is kept so both runs add up; only the first-message labels are reset, so they show the
    // second page's author.
    labelsAtFirstMessage_.clear();
    RunCheck();
    QCOMPARE(log_, QStringList({kNoUpdate, kNoUpdate}));
    QVERIFY(labelsAtFirstMessage_.contains("|Drugi|"));
    QCOMPARE(server_.Hits(kPagePath), 2);
    // Each press must fetch the page again, with the wait window showing each time.
    QCOMPARE(waitWindowAtRequest_, QStringList(2, "   Sprawdzanie czy jest nowa wersja   "));
}

// ---- downloads

void WebUpdateTest::verifiedUpdateIsStartedWithItsArguments() {
    Publish();
    RunCheck();
    const QString target = QDir(tempFolder_).filePath(kClientName);
    QCOMPARE(log_, QStringList({kAskUpdate31, kAskDescription,
                                "Aktualizacja pobrana z serwera będzie w   " + target, kDownloaded}));
    QCOMPARE(form_->LabFile->text(), "Pobierany plik:  " + kClientName);
    QCOMPARE(progressAtEnd_, 100);
    // Only the finished file is left, with the published bytes, made executable.
    QCOMPARE(TempFolderEntries(), QStringList{kClientName});
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), update_);
    QVERIFY(file.permissions() & QFileDevice::ExeOwner);
    // The arguments arrive one by one and as written: no shell has seen them.
    QTRY_VERIFY(QFileInfo(marker_).size() > 0);
    QFile marker(marker_);
    QVERIFY(marker.open(QIODevice::ReadOnly));
    // The trailing newline gives the last empty element. The arguments must arrive as four
    // separate, unchanged words.
    QCOMPARE(QString::fromUtf8(marker.readAll()).split('\n'),
             QStringList({marker_, "--cicho", "dwa słowa", "$(touch " + work_.filePath("pwned") + ")", ""}));
    QVERIFY(!QFileInfo::exists(work_.filePath("pwned")));
}

void WebUpdateTest::refusedDownloadsLeaveNothing_data() {
    QTest::addColumn<TChanges>("changes");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("messages");
    const QString where =
        "Aktualizacja pobrana z serwera będzie w   " + QDir(tempFolder_).filePath(kClientName);
    // With a bad or missing signature, the download itself completes and is reported, and only
    // then is it refused with the web error.
    const QStringList downloaded = {kAskUpdate31, kAskDescription, where, kDownloaded, kWebError};
    // A bad name or a download that is not on the web is refused before the "where" message, so
    // nothing is fetched or written.
    const QStringList refusedName = {kAskUpdate31, kAskDescription, kWebError};
    const int whole = int(LocalWebServer::Answer::Whole);
    QTest::newRow("bad signature") << TChanges{{"mxSignature", Sign("other bytes", keyFile_)}} << whole
                                   << downloaded;
    QTest::newRow("stranger's signature")
        << TChanges{{"mxSignature", Sign(update_, otherKeyFile_)}} << whole << downloaded;
    QTest::newRow("no signature") << TChanges{{"mxSignature", ""}} << whole << downloaded;
    // A cut-short transfer never reaches the completion message.
    QTest::newRow("truncated") << TChanges{} << int(LocalWebServer::Answer::CutShort)
                               << QStringList{kAskUpdate31, kAskDescription, where, kWebError};
    QTest::newRow("name ../x") << TChanges{{"ClientSideName", "../x"}} << whole << refusedName;
    QTest::newRow("name with a folder") << TChanges{{"ClientSideName", "sub/x"}} << whole << refusedName;
    QTest::newRow("no name") << TChanges{{"ClientSideName", ""}} << whole << refusedName;
    QTest::newRow("download not on the web")
        << TChanges{{"Download", "file:///bin/sh"}} << whole << refusedName;
}

void WebUpdateTest::refusedDownloadsLeaveNothing() {
    QFETCH(TChanges, changes);
    QFETCH(int, answer);
    QFETCH(QStringList, messages);
    server_.Set(kPagePath, {Page(changes)});
    server_.Set(kDownloadPath, {update_, LocalWebServer::Answer(answer)});
    RunCheck();
    QCOMPARE(log_, messages);
    QCOMPARE(TempFolderEntries(), QStringList());
    // "../x" taken from the temp folder would land at work_/x. It must not be written there
    // either.
    QVERIFY(!QFileInfo::exists(work_.filePath("x")));
    // Gives a wrongly started update time to write the marker before its absence is checked.
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(marker_));
}

void WebUpdateTest::descriptionWindow_data() {
    QTest::addColumn<bool>("redirected");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("shown");
    QTest::newRow("description page, OK") << true << true << "Co nowego w wersji 3.1";
    QTest::newRow("description page, Cancel") << true << false << "Co nowego w wersji 3.1";
    QTest::newRow("information page") << false << true << "Strona aktualizacji programu Tobolar.";
}

void WebUpdateTest::descriptionWindow() {
    QFETCH(bool, redirected);
    QFETCH(bool, accept);
    QFETCH(QString, shown);
    // A relative address leads from the information page.
    Publish({{"mxRedirection", redirected ? "../../opis.html" : ""}});
    server_.Set(kDescriptionPath, {"<html><body><h1>Co nowego w wersji 3.1</h1></body></html>"});
    readDescription_ = true;
    acceptDescription_ = accept;
    untickShowInfo_ = true;
    // Starts ticked so that Respond's unticking shows that the change is saved.
    form_->WebUpdate->SetShowInfoChecked(true);
    RunCheck();
    QVERIFY(descriptionShown_.contains(shown));
    QCOMPARE(log_.mid(0, 3), QStringList({kAskUpdate31, kAskDescription, kDescriptionWindow}));
    // Cancel in the description window ends the run: no further message and no download.
    QCOMPARE(log_.size() > 3, accept);
    QCOMPARE(server_.Hits(kDownloadPath), accept ? 1 : 0);
    QCOMPARE(TempFolderEntries(), accept ? QStringList{kClientName} : QStringList());
    if (accept)
        QTRY_VERIFY(QFileInfo::exists(marker_));
    // The check box's state is kept for the next run and the next start.
    QVERIFY(!form_->WebUpdate->ShowInfoChecked());
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Quenvar", "Tobolar");
    // The saved setting is read back directly, and it must hold "0".
    QCOMPARE(settings.value("WebUpdate/ShowInfo").toString(), QString("0"));
}

void WebUpdateTest::existingFile_data() {
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("goodSignature");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("lastMessage");
    QTest::newRow("kept when refused") << false << true << false << kWebError;
    QTest::newRow("kept when the new one fails") << true << false << false << kWebError;
    QTest::newRow("replaced by a verified one") << true << true << true << kDownloaded;
}

void WebUpdateTest::existingFile() {
    QFETCH(bool, overwrite);
    QFETCH(bool, goodSignature);
    QFETCH(bool, replaced);
    QFETCH(QString, lastMessage);
    const QString target = QDir(tempFolder_).filePath(kClientName);
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old file");
    old.close();
    // A bad signature is made by signing different bytes with the right key.
    Publish(goodSignature ? TChanges{} : TChanges{{"mxSignature", Sign("x", keyFile_)}});
    overwrite_ = overwrite;
    RunCheck();
    // The overwrite question comes fourth, after the "where" message and before any download
    // result.
    QCOMPARE(log_.at(3), "Plik " + target + " już istnieje. Czy mam go zamienić ?");
    QCOMPARE(log_.last(), lastMessage);
    // Whatever the outcome, exactly one file with this name remains. When the new file fails or is
    // refused, the old content must survive.
    QCOMPARE(TempFolderEntries(), QStringList{kClientName});
    // The same QFile is reopened to read what is now at the target.
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), replaced ? update_ : QByteArray("old file"));
    if (replaced)
        QTRY_VERIFY(QFileInfo::exists(marker_));
}

void WebUpdateTest::closingTheWindowEndsTheDownload() {
    Publish();
    // The download never answers, so the run stays busy until the window is closed.
    server_.Set(kDownloadPath, {{}, LocalWebServer::Answer::Silent});
    form_->show();
    ModalScript script;
    // Three answers cover the update question, the description question and the "where" message.
    for (int i = 0; i < 3; ++i)
        script.Add([this](QWidget* modal) { Respond(modal); });
    QTest::mouseClick(form_->BtnUpdate, Qt::LeftButton);
    // Waits until the download has actually been requested before closing the window.
    QTRY_COMPARE(server_.Hits(kDownloadPath), 1);
    QTest::mouseClick(form_->BtnExit, Qt::LeftButton);
    // Checked right after the click, so closing the window must end the download at once rather
    // than on the timeout.
    QVERIFY(!form_->WebUpdate->Busy());
    QVERIFY(!form_->isVisible());
    QCOMPARE(TempFolderEntries(), QStringList());
    // Gives a late error message time to appear before the log is counted.
    QTest::qWait(100);
    QCOMPARE(log_.size(), 3); // no error is reported for a run the user ended
}

// Creates the application object that the widgets need and runs every private slot, with data
// rows, in order.
QTEST_MAIN(WebUpdateTest)
#include "WebUpdateTest.moc"
