// The fit in a worker thread: the window stays responsive while it runs,
// shows how many starts are done, and may stop it. Only one fit runs at a
// time; the result comes back to the window's thread once the fit ends.
//
// The worker is a thread of its own, not one of Qt's pool: its start and
// end are then plain thread creation and join, which ThreadSanitizer sees
// (Debian's Qt is not built with it, so a hand-over through Qt's pool and
// locks would be invisible to it and every fit would look raced).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include <QObject>
#include <QTimer>

#include "fitting/Fit.h"

namespace ui {

class TFitRunner : public QObject {
    Q_OBJECT
public:
    explicit TFitRunner(QObject* parent = nullptr);
    // Cancels a running fit and waits for it: the worker never outlives the
    // window that started it.
    ~TFitRunner() override;

    bool IsRunning() const;
    // Starts the fit; false (nothing started) while one runs. The progress
    // and cancel members of `options` are the runner's.
    bool Start(const fitting::TFitData& data, const fitting::TFitModel& model, fitting::TFitOptions options);
    // 中止: the fit stops as soon as each running start notices; Finished
    // then brings the best result so far, marked cancelled.
    void Cancel();
    // Waits until the fit has ended and its signal has been delivered (for
    // tests and the benchmark).
    void Wait();

signals:
    // (starts done, starts in all), at most every 50 ms while the fit runs.
    void Progress(std::size_t done, std::size_t total);
    void Finished(const fitting::TFitResult& result);
    // The fit could not be set up or failed: the library's reason.
    void Failed(const QString& message);

private:
    struct TRun {
        std::atomic<bool> cancel{false};
        std::atomic<std::size_t> done{0};
        std::atomic<std::size_t> total{0};
        fitting::TFitResult result;
        std::string error;
        // Set by the worker once result or error is written; the window's
        // thread reads them only after it has seen the flag.
        std::atomic<bool> ended{false};
    };
    void OnFinished();
    void ReportProgress();

    // Joins the worker of the last fit (which has ended or is ending).
    void JoinWorker();

    std::shared_ptr<TRun> run_;
    std::thread worker_;
    QTimer progressTimer_;
};

}  // namespace ui
