// The question extraction asks when a file it extracts would replace an existing one: the file's name,
// the size and date of the file on disk and of the one in the archive, and six answers. The answers
// "for all" hold until the extraction ends; "Anuluj" stops it.
#pragma once

#include "kvZipTypes.h"

#include <QDialog>

#include <optional>
#include <string>

class QLabel;
class QPushButton;
class TkvZipMaster;

class TOverwriteFrm : public QDialog {
    Q_OBJECT
public:
    // From 1: a modal run ended by closing the window gives 0.
    enum TAnswer { oaReplace = 1, oaReplaceAll, oaSkip, oaSkipAll, oaRename, oaCancel };

    explicit TOverwriteFrm(QWidget* parent = nullptr);

    // Shows the question modally and returns the answer; closing the window answers oaCancel.
    TAnswer Ask(const QString& FileName, const TOverwriteSides& Sides);

    QLabel* LabFile = nullptr;
    QLabel* LabExisting = nullptr;
    QLabel* LabArchived = nullptr;
    QPushButton* BtnReplace = nullptr;
    QPushButton* BtnReplaceAll = nullptr;
    QPushButton* BtnSkip = nullptr;
    QPushButton* BtnSkipAll = nullptr;
    QPushButton* BtnRename = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    QPushButton* AddAnswer(const char* name, const QString& caption, TAnswer answer);
};

// One extraction's answers to OnExtractOverwriteChoice.
class TOverwriteQuestion {
public:
    explicit TOverwriteQuestion(TkvZipMaster& Engine) : FEngine(Engine) {}

    TOverwriteChoice Choose(const std::string& ForFile, int DirIndex);

private:
    TkvZipMaster& FEngine;
    std::optional<TOverwriteChoice> FForAll;
};
