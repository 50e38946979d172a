// The program's help: Polish HTML pages in the "Help" folder beside the program, "Kelmit.html" the
// first of them, shown in a help window of their own at the topic of a help context.
#pragma once

#include <QMainWindow>

class QTextBrowser;
class QToolButton;

class THelpFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit THelpFrm(QWidget* parent = nullptr);

    QTextBrowser* Browser = nullptr;
    QToolButton* BtnBack = nullptr;
    QToolButton* BtnForward = nullptr;
    QToolButton* BtnContents = nullptr;

    // Shows the page of `file` at the topic of `context`.
    void ShowTopic(const QString& file, int context);

private:
    QString FFile;
};

namespace tools {

// The help file in the program's folder.
QString HelpFile();

// The anchor of a help context in the pages ("kontekst-10").
QString ContextAnchor(int context);

// Opens the help window at the topic of `context`; a missing help file is reported. Returns the
// window, or null when there is no help file.
THelpFrm* ShowHelp(QWidget* owner, int context);

} // namespace tools
