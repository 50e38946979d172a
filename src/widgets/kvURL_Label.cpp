/*
 * Overrides the label's mouse handlers: entering saves the current colour and font and then lights
 * the label up, leaving writes the saved values back, and a left press opens the stored link. Each
 * handler calls the base class first, and the enter and leave callbacks run before the look
 * changes.
 */
#include "kvURL_Label.h"

#include "app/SettingsStore.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QSettings>
#include <QUrl>

// The settings are read once here, so a later change to the stored address reaches only labels
// created afterwards.
TkvURL_Label::TkvURL_Label(QWidget* parent) : QLabel(parent), FURL(DefaultURL()) {}

QString TkvURL_Label::DefaultURL() {
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quenvar"),
                             QStringLiteral("Tobolar"));
    return QStringLiteral("mailto:") + ReadString(settings, "About", "EMail", DefaultMailAddress());
}

void TkvURL_Label::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter(this);
    // Saved after the callback has run, so a colour the callback sets is the one restored on
    // leaving.
    FSavedColor = palette().color(foregroundRole());
    FSavedStyle = font();
    setCursor(Qt::PointingHandCursor);
    QPalette lit = palette();
    lit.setColor(foregroundRole(), Qt::red);
    setPalette(lit);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
}

// The cursor stays the hand.
void TkvURL_Label::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    if (OnMouseLeave)
        OnMouseLeave(this);
    // The colour is still invalid only if the mouse never entered, and then there is nothing to
    // restore.
    if (!FSavedColor.isValid())
        return;
    QPalette restored = palette();
    restored.setColor(foregroundRole(), FSavedColor);
    setPalette(restored);
    // Only the style flags are put back; a size or family set while the mouse was over the label
    // stays.
    QFont style = font();
    style.setBold(FSavedStyle.bold());
    style.setItalic(FSavedStyle.italic());
    style.setUnderline(FSavedStyle.underline());
    style.setStrikeOut(FSavedStyle.strikeOut());
    setFont(style);
}

void TkvURL_Label::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        QDesktopServices::openUrl(QUrl(FURL, QUrl::TolerantMode));
}
