// The yes/no confirmation window that every archive command shows before it starts. Created once at
// program start and reused: a command sets the caption and the question in ArcNameLab, shows the
// window modally and compares the result with mrCancel.
#pragma once

#include "SmallDialog.h"

class QFrame;
class QLabel;

class TOkFrm : public TSmallDialog {
    Q_OBJECT
public:
    explicit TOkFrm(QWidget* parent = nullptr);
    ~TOkFrm() override;

    static constexpr int DesignWidth = 296;
    static constexpr int DesignHeight = 85;

    QFrame* PanelFrame = nullptr;
    // The question; each command writes its own.
    QLabel* ArcNameLab = nullptr;
};

// The confirmation window while it exists.
extern TOkFrm* OkFrm;
