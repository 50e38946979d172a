// The window in which the pack command lets the user name the new archive. Created once at program
// start and reused: the command puts the proposed name into EditArcName, shows the window modally and
// reads the name back, as typed (an empty name or one without ".zip" included), unless the result
// is mrCancel.
#pragma once

#include "SmallDialog.h"

class QFrame;
class QLabel;
class QLineEdit;

class TArcNameFrm : public TSmallDialog {
    Q_OBJECT
public:
    explicit TArcNameFrm(QWidget* parent = nullptr);
    ~TArcNameFrm() override;

    static constexpr int DesignWidth = 296;
    static constexpr int DesignHeight = 87;

    QFrame* PanelFrame = nullptr;
    QLabel* ArcNameLab = nullptr;
    QLineEdit* EditArcName = nullptr;
};

// The archive-name window while it exists.
extern TArcNameFrm* ArcNameFrm;
