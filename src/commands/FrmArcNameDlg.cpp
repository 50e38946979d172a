/*
 * Builds the archive-name window: a raised frame with a centred prompt, the name field and a where
 * row, with OK and Cancel below the frame. The global ArcNameFrm points at the last window built.
 */
#include "FrmArcNameDlg.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

TArcNameFrm* ArcNameFrm = nullptr;

TArcNameFrm::TArcNameFrm(QWidget* parent)
    : TSmallDialog("ArcNameFrm", DesignWidth, DesignHeight, {}, parent) {
    ArcNameFrm = this;
    PanelFrame = new QFrame(this);
    PanelFrame->setObjectName(QStringLiteral("PanelFrame"));
    PanelFrame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelFrame->setGeometry(4, 2, 287, 55);

    ArcNameLab = new QLabel(tr("Nazwa nowego archiwum np: Archiwum.zip"), PanelFrame);
    ArcNameLab->setObjectName(QStringLiteral("ArcNameLab"));
    ArcNameLab->setGeometry(10, 10, 273, 21);
    ArcNameLab->setAlignment(Qt::AlignCenter);
    ArcNameLab->setFont(FormFont(13));

    EditArcName = new QLineEdit(PanelFrame);
    EditArcName->setObjectName(QStringLiteral("EditArcName"));
    EditArcName->setGeometry(10, 32, 275, 19);

    // The buttons sit below the frame, on the window itself.
    AddButtons(this, tr("&OK"), tr("Ok"), 22, tr("&Anuluj"), tr("Anuluj"), 208, 60);
    AddWhereRow(PanelFrame, 53);
}

TArcNameFrm::~TArcNameFrm() {
    // A later window may have taken over the global. Clearing it only when it still points here
    // leaves that newer pointer intact.
    if (ArcNameFrm == this)
        ArcNameFrm = nullptr;
}
