/*
 * Builds the confirmation window, which stays above other windows: a raised frame holding a
 * centred question, Yes and No buttons and a where row. The global OkFrm points at the last one
 * built, and only that one's destructor clears it.
 */
#include "FrmOkDlg.h"

#include <QFrame>
#include <QLabel>

TOkFrm* OkFrm = nullptr;

TOkFrm::TOkFrm(QWidget* parent)
    : TSmallDialog("OkFrm", DesignWidth, DesignHeight, Qt::WindowStaysOnTopHint, parent) {
    OkFrm = this;
    PanelFrame = new QFrame(this);
    PanelFrame->setObjectName(QStringLiteral("PanelFrame"));
    PanelFrame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelFrame->setGeometry(4, 4, 287, 77);

    ArcNameLab = new QLabel(tr("Dodać do archiwum ?"), PanelFrame);
    ArcNameLab->setObjectName(QStringLiteral("ArcNameLab"));
    ArcNameLab->setGeometry(10, 10, 273, 33);
    ArcNameLab->setAlignment(Qt::AlignCenter);
    ArcNameLab->setFont(FormFont(13));

    AddButtons(PanelFrame, tr("&Tak"), tr("Tak"), 20, tr("&Nie"), tr("Nie"), 204, 50);
    AddWhereRow(PanelFrame, 46);
}

TOkFrm::~TOkFrm() {
    if (OkFrm == this)
        OkFrm = nullptr;
}
