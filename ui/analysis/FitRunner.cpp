#include "ui/analysis/FitRunner.h"

#include <exception>
#include <system_error>

#include <QMetaObject>

#include "core/Errors.h"
#include "model/FloatEnvironment.h"

namespace ui {

TFitRunner::TFitRunner(QObject* parent)
    : QObject(parent)
{
    progressTimer_.setInterval(50);
    connect(&progressTimer_, &QTimer::timeout, this, &TFitRunner::ReportProgress);
}

TFitRunner::~TFitRunner()
{
    if (run_)
        run_->cancel = true;
    // The worker's last act, posting its end to this object, is done once it
    // is joined; the posted event dies with the object.
    JoinWorker();
}

void TFitRunner::JoinWorker()
{
    if (worker_.joinable())
        worker_.join();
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
    JoinWorker();
    auto work = [this, run, data, model, options] {
        try {
            // The fit's digits are the command's only under the program's
            // own floating-point environment. A new thread starts with a
            // copy of its creator's (on Linux as C11 asks: rounding, the x87
            // and SSE control words), and the window's thread need not be
            // under the program's now (a plugin or a fault may have changed
            // it). The fit's own worker threads are created from this one,
            // so setting it here sets theirs.
            model::SetFloatEnvironment();
            run->result = fitting::FitCurve(data, model, options);
        } catch (const std::exception& error) {
            run->error = error.what();
            if (run->error.empty())
                run->error = "フィットに失敗しました";
        } catch (...) {
            run->error = "フィットに失敗しました";
        }
        run->ended.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(this, &TFitRunner::OnFinished, Qt::QueuedConnection);
    };
    try {
        worker_ = std::thread(std::move(work));
    } catch (const std::system_error&) {
        run_.reset();
        throw core::ETscError("フィットのスレッドを開始できません（システムの資源が足りません）");
    }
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
    JoinWorker();
    // The worker's posted end is still queued to this thread; the fit is
    // over, so its end is handled now (the event then finds nothing to do).
    OnFinished();
}

void TFitRunner::ReportProgress()
{
    if (run_)
        emit Progress(run_->done, run_->total);
}

void TFitRunner::OnFinished()
{
    // A late end of a fit Wait has handled, while the next one runs, is not
    // this one's end.
    if (!run_ || !run_->ended.load(std::memory_order_acquire))
        return;
    JoinWorker();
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
