// A label that opens a link when clicked with the left button and lights up, red and underlined, while
// the mouse is over it; leaving restores the colour and font style it had when the mouse came. The link
// is opened through the desktop (the user's mail program for a "mailto:" link); nothing is reported
// when the desktop cannot open it.
#pragma once

#include <QLabel>
#include <QString>

#include <functional>

class TkvURL_Label : public QLabel {
    Q_OBJECT
public:
    explicit TkvURL_Label(QWidget* parent = nullptr);

    // DefaultURL until set.
    QString URL() const { return FURL; }
    void SetURL(const QString& value) { FURL = value; }
    // The parameters of the open call. The desktop opens a link by its address alone, so they are kept
    // with the label but not passed on.
    QString Parametr() const { return FParametr; }
    void SetParametr(const QString& value) { FParametr = value; }

    std::function<void(TkvURL_Label* Sender)> OnMouseEnter;
    std::function<void(TkvURL_Label* Sender)> OnMouseLeave;

    // A "mailto:" link to the address the settings name ("About", "EMail"), else to DefaultMailAddress.
    static QString DefaultURL();
    static QString DefaultMailAddress() { return QStringLiteral("tobolar@quenvar.pl"); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString FURL;
    QString FParametr;
    // The colour and font style from before the mouse came.
    QColor FSavedColor;
    QFont FSavedStyle;
};
