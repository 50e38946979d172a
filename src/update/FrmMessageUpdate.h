// The please-wait window of the web update: a small borderless window above the others, centred on
// the screen, whose one panel shows a message while the update information page is fetched. Created
// once at program start and reused.
#pragma once

#include <QWidget>

class QLabel;

class TFrmMessage : public QWidget {
    Q_OBJECT
public:
    explicit TFrmMessage(QWidget* parent = nullptr);
    ~TFrmMessage() override;

    static constexpr int DesignWidth = 247;
    static constexpr int DesignHeight = 58;

    // The message; its caller sets the text.
    QLabel* PanelMsg = nullptr;

    // Showing the window places it in the middle of the screen first.
    void setVisible(bool visible) override;
};

// The please-wait window while it exists.
extern TFrmMessage* FrmMessage;
