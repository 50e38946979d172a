// The progress window of the archive commands: the current item and the batch, each as a label over a
// bar, the elapsed time of the last command, the file count and a Cancel button. It is created once
// at program start, hidden, shown without being modal while an operation runs and stays above the
// program's other windows. The main window's engine event handlers (CompressZip) fill it; closing it
// through the title bar only hides it, and the next progress report shows it again.
#pragma once

#include <QProgressBar>
#include <QWidget>

class QFrame;
class QLabel;
class QToolButton;

// A bar over 0..MaxValue whose position may lie outside that range: at or above the maximum the bar
// is full, at 0 or below it is empty, and Position reads back what was set.
class TGauge : public QProgressBar {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    int Position() const { return FPosition; }
    void SetPosition(int position);
    int MaxValue() const { return maximum(); }
    void SetMaxValue(int maxValue);

private:
    void ShowPosition();

    int FPosition = 0;
};

class TProgressFrm : public QWidget {
    Q_OBJECT
public:
    explicit TProgressFrm(QWidget* parent = nullptr);
    ~TProgressFrm() override;

    static constexpr int DesignWidth = 383;
    static constexpr int DesignHeight = 120;

    QFrame* PanelFrame = nullptr;
    // The current item's name, or the tick counter.
    QLabel* LabFileDone = nullptr;
    TGauge* GaugeFileDone = nullptr;
    // The batch's total size.
    QLabel* LabTotalDone = nullptr;
    TGauge* GaugeTotalDone = nullptr;
    QLabel* LabST = nullptr;
    // The elapsed time of the last finished command, "mm:ss".
    QLabel* LabTimeCount = nullptr;
    QLabel* LabTotalFiles = nullptr;
    QToolButton* BtnCancel = nullptr;

    // The text shown when the user presses Cancel.
    static QString CancelledText();

public slots:
    // With a library call running, asks the engine to stop at the library's next callback; during a
    // RAR extraction, stops it; otherwise hides the window. Either way tells the user, and waits until
    // the message is closed.
    void BtnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                     Qt::Alignment alignment);
    TGauge* AddGauge(const char* name, const QRect& geometry);
    void FitBottomRow();
    void FormShow();
};

// The progress window while it exists.
extern TProgressFrm* ProgressFrm;
