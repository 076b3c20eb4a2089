#include "ui/analysis/FitRunner.h"

#include <exception>

#include <QtConcurrent/QtConcurrentRun>

#include "model/FloatEnvironment.h"

namespace ui {

TFitRunner::TFitRunner(QObject* parent)
    : QObject(parent)
{
    connect(&watcher_, &QFutureWatcher<void>::finished, this, &TFitRunner::OnFinished);
    progressTimer_.setInterval(50);
    connect(&progressTimer_, &QTimer::timeout, this, &TFitRunner::ReportProgress);
}

TFitRunner::~TFitRunner()
{
    if (run_)
        run_->cancel = true;
    watcher_.waitForFinished();
}

bool TFitRunner::IsRunning() const
{
    return run_ != nullptr;
}

bool TFitRunner::Start(const fitting::TFitData& data, const fitting::TFitModel& model, fitting::TFitOptions options)
{
    if (run_)
        return false;
    run_ = std::make_shared<TRun>();
    run_->total = options.starts;
    // The run is shared with the worker, so the flag and the counters live
    // as long as either side needs them.
    std::shared_ptr<TRun> run = run_;
    options.cancel = &run->cancel;
    options.progress = [run](std::size_t done, std::size_t total) {
        run->done = done;
        run->total = total;
    };
    watcher_.setFuture(QtConcurrent::run([run, data, model, options] {
        try {
            // A pool thread keeps the floating-point environment it was
            // created with (Linux threads inherit their creator's) and
            // whatever a task run on it before left behind; the fit's digits
            // are the command's only under the program's own environment.
            model::SetFloatEnvironment();
            run->result = fitting::FitCurve(data, model, options);
        } catch (const std::exception& error) {
            run->error = error.what();
            if (run->error.empty())
                run->error = "フィットに失敗しました";
        } catch (...) {
            run->error = "フィットに失敗しました";
        }
    }));
    progressTimer_.start();
    emit Progress(0, options.starts);
    return true;
}

void TFitRunner::Cancel()
{
    if (run_)
        run_->cancel = true;
}

void TFitRunner::Wait()
{
    watcher_.waitForFinished();
    // The watcher's signal is still queued to this thread; the fit is over,
    // so its end is handled now (the signal then finds nothing to do).
    OnFinished();
}

void TFitRunner::ReportProgress()
{
    if (run_)
        emit Progress(run_->done, run_->total);
}

void TFitRunner::OnFinished()
{
    // A late signal of a fit Wait has handled, while the next one runs, is
    // not this one's end.
    if (!run_ || !watcher_.isFinished())
        return;
    progressTimer_.stop();
    const std::shared_ptr<TRun> run = std::move(run_);
    run_.reset();
    emit Progress(run->done, run->total);
    if (!run->error.empty())
        emit Failed(QString::fromStdString(run->error));
    else
        emit Finished(run->result);
}

}  // namespace ui
