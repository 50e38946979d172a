/*
 * Builds the please-wait window: a fixed-size, frameless window kept above the others, filled by
 * one raised panel label with bold, centred text, and registered in the global FrmMessage while it
 * lives.
 */
#include "FrmMessageUpdate.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

TFrmMessage* FrmMessage = nullptr;

TFrmMessage::TFrmMessage(QWidget* parent) : QWidget(parent) {
    FrmMessage = this;
    setObjectName(QStringLiteral("FrmMessage"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(DesignWidth, DesignHeight);

    PanelMsg = new QLabel(this);
    PanelMsg->setObjectName(QStringLiteral("PanelMsg"));
    PanelMsg->setGeometry(rect());
    PanelMsg->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelMsg->setAlignment(Qt::AlignCenter);
    QFont font = PanelMsg->font();
    font.setBold(true);
    font.setPixelSize(13);
    PanelMsg->setFont(font);
}

TFrmMessage::~TFrmMessage() {
    // Clears the global only when it still names this window, so a window created later, which
    // took over the global in its constructor, stays registered.
    if (FrmMessage == this)
        FrmMessage = nullptr;
}

void TFrmMessage::setVisible(bool visible) {
    // Centres only when a hidden window is being shown, so calling this on a window already
    // visible does not move it; with no primary screen it keeps its place.
    if (visible && !isVisible())
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    QWidget::setVisible(visible);
}
