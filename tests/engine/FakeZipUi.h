// A scripted user interface for engine tests: installs itself as the engine's UI provider for its
// lifetime, records every dialog and cursor change, and answers dialogs from a queue.
#pragma once

#include "kvZipUi.h"

#include <deque>
#include <string>
#include <vector>

class FakeZipUi : public TZipUiProvider {
public:
    struct Dialog {
        std::string title;
        std::string msg;
        TMsgDlgButtons btns;
        int context;
    };
    struct Answer {
        int result;
        std::string typed; // the text typed into a password dialog
    };

    FakeZipUi() { SetZipUiProvider(this); }
    ~FakeZipUi() override { SetZipUiProvider(nullptr); }

    int ShowZipDialog(const std::string& title, std::string& msg, TMsgDlgButtons btns, int context) override {
        dialogs.push_back({title, msg, btns, context});
        if (answers.empty())
            return mrOk;
        Answer a = answers.front();
        answers.pop_front();
        msg = a.typed;
        return a.result;
    }
    std::string ApplicationTitle() override { return title; }
    int ScreenCursor() override { return cursor; }
    void SetScreenCursor(int c) override {
        cursor = c;
        cursorChanges.push_back(c);
    }
    void ProcessMessages() override { ++pumped; }

    std::string title = "Tobolar 3";
    std::deque<Answer> answers;
    std::vector<Dialog> dialogs;
    int cursor = crDefault;
    std::vector<int> cursorChanges;
    int pumped = 0;
};
