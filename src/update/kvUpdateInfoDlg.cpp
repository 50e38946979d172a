/*
 * Builds the modal description window: a text browser holding the page, and beneath it the check
 * box, then OK as the default button and Cancel, which accept and reject the dialog. A clicked
 * link is resolved against the page's address and handed to the desktop only when it is a web
 * link.
 */
#include "kvUpdateInfoDlg.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

TkvUpdateInfoDlg::TkvUpdateInfoDlg(const TInfoCaption& captions, const QString& html, const QUrl& pageUrl,
                                   bool checked, QWidget* parent)
    : QDialog(parent), FPageUrl(pageUrl) {
    setObjectName(QStringLiteral("UpdateInfoDlg"));
    setWindowTitle(tr(" Aktualizacja ..."));
    setModal(true);
    resize(480, 360);

    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    // The view follows no link itself: it would load local files named by an untrusted page.
    Browser->setOpenLinks(false);
    Browser->setHtml(html);
    // The view opens no link itself, so every click arrives here and passes the scheme test below.
    connect(Browser, &QTextBrowser::anchorClicked, this, &TkvUpdateInfoDlg::BrowserAnchorClicked);

    CheckShowInfo = new QCheckBox(captions.CheckBox, this);
    CheckShowInfo->setObjectName(QStringLiteral("CheckShowInfo"));
    CheckShowInfo->setChecked(checked);
    BtnOk = new QPushButton(captions.OkButton, this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(captions.CancelButton, this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckShowInfo);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto* column = new QVBoxLayout(this);
    // Stretch factor 1 gives the browser all spare height while the button row keeps its natural
    // size.
    column->addWidget(Browser, 1);
    column->addLayout(buttons);
}

void TkvUpdateInfoDlg::BrowserAnchorClicked(const QUrl& link) {
    // Resolving first turns a relative link such as notes.html on an https page into an https
    // address in the same folder, so the scheme test sees the real target; other schemes are
    // dropped without a message.
    const QUrl target = FPageUrl.resolved(link);
    if (target.scheme() == QLatin1String("https") || target.scheme() == QLatin1String("http"))
        QDesktopServices::openUrl(target);
}
