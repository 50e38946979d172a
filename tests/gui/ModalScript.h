// Answers the modal windows that the code under test opens, one step per window, in the order they
// appear. A window that opens when no step is left is recorded and closed, so a test never hangs on it;
// only one script may be alive at a time, or the idle one closes the windows meant for the other.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <initializer_list>
#include <utility>

class ModalScript {
public:
    using Step = std::function<void(QWidget* modal)>;

    explicit ModalScript(std::initializer_list<Step> steps = {}) : steps_(steps) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    void Add(Step step) { steps_.push_back(std::move(step)); }
    int StepsLeft() const { return static_cast<int>(steps_.size()); }
    // The windows that opened with no step left for them: "class|title|text".
    const QStringList& Unexpected() const { return unexpected_; }

    // What a window shows: the text of a message box, the title of anything else.
    static QString Describe(QWidget* modal) {
        QString text = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            text += QLatin1Char('|') + box->text();
        return QLatin1String(modal->metaObject()->className()) + QLatin1Char('|') + text;
    }

    static void Close(QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

private:
    void Poll() {
        if (answered_ && !answered_->isVisible())
            answered_ = nullptr;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == answered_)
            return;
        answered_ = modal;
        if (steps_.empty()) {
            unexpected_ << Describe(modal);
            Close(modal);
        } else {
            Step step = std::move(steps_.front());
            steps_.pop_front();
            step(modal);
        }
        if (answered_ && !answered_->isVisible())
            answered_ = nullptr;
    }

    QTimer timer_;
    std::deque<Step> steps_;
    QPointer<QWidget> answered_;
    QStringList unexpected_;
};
