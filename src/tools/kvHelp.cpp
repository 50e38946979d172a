/*
 * Provides a single help window, a main window holding a text browser with contents, back and
 * forward buttons, and the function that opens it. ShowHelp checks that the help file exists,
 * creates the window once, keeps it in a guarded static pointer and calls ShowTopic. ShowTopic
 * stores the file for the contents button and loads it at the context's anchor. The window deletes
 * itself when closed; the guarded pointer then becomes null, and the next call builds a new
 * window.
 */
#include "kvHelp.h"

#include "platform/ProgramInfo.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

THelpFrm::THelpFrm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("HelpFrm"));
    setWindowTitle(tr(" Tobolar - Pomoc"));
    // Because the window deletes itself on close, ShowHelp holds it through a QPointer, which
    // becomes null instead of dangling.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 520);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    auto* row = new QHBoxLayout;
    // Captures `central` and `row` by reference; the lambda is used only while the constructor
    // runs.
    auto addButton = [&](const char* name, const QString& caption) {
        auto* button = new QToolButton(central);
        button->setObjectName(QLatin1String(name));
        button->setText(caption);
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button);
        return button;
    };
    BtnContents = addButton("BtnContents", tr("&Spis treści"));
    BtnBack = addButton("BtnBack", tr("&Wstecz"));
    BtnForward = addButton("BtnForward", tr("&Dalej"));
    row->addStretch(1);
    Browser = new QTextBrowser(central);
    Browser->setObjectName(QStringLiteral("Browser"));
    // Pages of the program stay in the window; addresses of the web open in the desktop's browser.
    Browser->setOpenExternalLinks(true);
    column->addLayout(row);
    column->addWidget(Browser, 1);
    setCentralWidget(central);

    // Both buttons start disabled and are enabled only when the browser reports history in that
    // direction.
    BtnBack->setEnabled(false);
    BtnForward->setEnabled(false);
    connect(Browser, &QTextBrowser::backwardAvailable, BtnBack, &QWidget::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, BtnForward, &QWidget::setEnabled);
    connect(BtnBack, &QToolButton::clicked, Browser, &QTextBrowser::backward);
    connect(BtnForward, &QToolButton::clicked, Browser, &QTextBrowser::forward);
    connect(BtnContents, &QToolButton::clicked, this,
            [this] { Browser->setSource(QUrl::fromLocalFile(FFile)); });
    connect(Browser, &QTextBrowser::sourceChanged, this, [this] {
        // Pages without a title leave the previous window title in place.
        if (!Browser->documentTitle().isEmpty())
            setWindowTitle(tr(" Tobolar - Pomoc: %1").arg(Browser->documentTitle()));
    });
}

void THelpFrm::ShowTopic(const QString& file, int context) {
    FFile = file;
    QUrl url = QUrl::fromLocalFile(file);
    // Context 10 loads the page at "#kontekst-10".
    url.setFragment(tools::ContextAnchor(context));
    Browser->setSource(url);
}

namespace tools {

QString HelpFile() {
    // The parts are joined with no separator, so ProgramFolder's result has to end with one.
    return QString::fromStdString(platform::ProgramFolder()) + QStringLiteral("Help/Kelmit.html");
}

QString ContextAnchor(int context) {
    return QStringLiteral("kontekst-%1").arg(context);
}

THelpFrm* ShowHelp(QWidget* owner, int context) {
    const QString file = HelpFile();
    if (!QFileInfo(file).isFile()) {
        QMessageBox::warning(owner, QApplication::applicationName(),
                             QObject::tr("Nie mogę znaleźć pliku pomocy:\n%1").arg(file));
        return nullptr;
    }
    // One help window for the program; asking again brings it forward at the new topic.
    static QPointer<THelpFrm> window;
    if (!window)
        window = new THelpFrm(owner);
    window->ShowTopic(file, context);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace tools
