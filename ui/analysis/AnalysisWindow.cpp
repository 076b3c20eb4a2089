/*
 * Main window of the analysis tool: it holds a list of curves, each with a start-value setup and
 * an optional fit outcome, and one current index that the plot, parameter table, method tabs and
 * figures label all display. Edits made through ChangeCurve, and every finished fit, are pushed as
 * TCurveEdit commands on the undo stack, and both undo and redo apply their stored state through
 * ApplyCurveState. Fits run in TFitRunner, which reports Progress, Finished or Failed, and
 * fitCurve_ remembers which curve started the fit. Menu commands run inside RunCommand so their
 * exceptions are shown to the user, and settings are read at construction and written on close.
 */
#include "ui/analysis/AnalysisWindow.h"

#include "ui_AnalysisWindow.h"

#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QUndoStack>

#include "fileio/AtomicFile.h"
#include "fitting/FitErrors.h"
#include "fitting/FitJson.h"
#include "ui/analysis/CurveList.h"
#include "ui/analysis/FitPlot.h"
#include "ui/analysis/FitRunner.h"
#include "ui/analysis/MethodTabs.h"
#include "ui/analysis/ParameterTable.h"
#include "ui/analysis/SessionFile.h"
#include "ui/chart/ChartPicture.h"
#include "ui/chart/LogSwitch.h"
#include "ui/common/ErrorBox.h"

namespace ui {

using namespace fitting;

namespace {

// Qt dialog filters: entries are separated by ";;" and each one lists its patterns in parentheses.
const char kCurveFilter[] = "曲線のファイル (*.csv *.txt *.dat *.tsv);;すべてのファイル (*)";
const char kSessionFilter[] = "tscsim 解析のセッション (*.tscsession.json *.json)";

// The background and weight boxes list their kinds in the order of
// fitting/Types.h's tables: an item's index is its value.
template <typename E>
E KindAt(int index)
{
    // An index outside the table throws std::out_of_range from at(), which RunCommand reports
    // rather than letting a wrong kind through.
    return AllValues<E>().at(std::size_t(index));
}

std::string Utf8Path(const QString& path)
{
    // QString::toStdString encodes as UTF-8, so paths reach the fileio and fitting code as UTF-8
    // bytes.
    return path.toStdString();
}

// One edit of a curve: its model and outcome before and after.
class TCurveEdit : public QUndoCommand {
public:
    // Holds whole copies of the setup and outcome on both sides, plus the curve's position in
    // curves_. The position stays valid only because the window clears the stack whenever curves
    // are removed or replaced.
    TCurveEdit(TAnalysisWindow* window, int index, TFitModel beforeSetup, std::optional<TFitOutcome> beforeOutcome,
               TFitModel afterSetup, std::optional<TFitOutcome> afterOutcome, const QString& text)
        : QUndoCommand(text)
        , window_(window)
        , index_(index)
        , beforeSetup_(std::move(beforeSetup))
        , beforeOutcome_(std::move(beforeOutcome))
        , afterSetup_(std::move(afterSetup))
        , afterOutcome_(std::move(afterOutcome))
    {
    }
    void undo() override { window_->ApplyCurveState(index_, beforeSetup_, beforeOutcome_); }
    void redo() override { window_->ApplyCurveState(index_, afterSetup_, afterOutcome_); }

private:
    TAnalysisWindow* window_;
    int index_;
    TFitModel beforeSetup_;
    std::optional<TFitOutcome> beforeOutcome_;
    TFitModel afterSetup_;
    std::optional<TFitOutcome> afterOutcome_;
};

// Missing or non-numeric values print as a dash. Otherwise the value is formatted with 'g' to the
// given number of significant digits, so 0.0123456789 with 6 digits prints as 0.0123457.
QString Figure(const nlohmann::ordered_json& json, const char* key, int digits = 6)
{
    if (!json.contains(key) || !json[key].is_number())
        return QStringLiteral("—");
    return QString::number(json[key].get<double>(), 'g', digits);
}

}  // namespace

TAnalysisWindow::TAnalysisWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui_(std::make_unique<Ui::TAnalysisWindow>())
{
    ui_->setupUi(this);
    // Closing only hides the window; the object, its curves and its undo history survive a close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    ui_->Tabs->AddMethodPages();
    ui_->Tabs->setCurrentIndex(0);
    // The curve-list pane keeps its width when the window grows, and the plot side takes the extra
    // space.
    ui_->MainSplitter->setStretchFactor(0, 0);
    ui_->MainSplitter->setStretchFactor(1, 1);
    ui_->MainSplitter->setSizes({300, 980});
    ui_->FitSplitter->setSizes({560, 200});

    table_ = new TParameterTableModel(this);
    ui_->ParameterView->setModel(table_);
    ui_->ParameterView->setItemDelegateForColumn(0, new TKineticsDelegate(ui_->ParameterView));
    ui_->ParameterView->horizontalHeader()->setDefaultSectionSize(84);
    ui_->ParameterView->verticalHeader()->setDefaultSectionSize(22);
    // Edits typed into the parameter table become undoable changes of the current curve that keep
    // its present outcome.
    table_->SetEditor([this](const TFitModel& model, const QString& what) {
        if (const TAnalysisCurve* curve = Current())
            ChangeCurve(model, curve->outcome, what);
    });
    connect(table_, &TParameterTableModel::EditRefused, this, [this](const QString& reason) { ShowStatus(reason); });

    runner_ = new TFitRunner(this);
    connect(runner_, &TFitRunner::Progress, this, &TAnalysisWindow::OnFitProgress);
    connect(runner_, &TFitRunner::Finished, this, &TAnalysisWindow::OnFitFinished);
    connect(runner_, &TFitRunner::Failed, this, &TAnalysisWindow::OnFitFailed);

    undo_ = new QUndoStack(this);
    // Every ChooseFile call goes through this function object, which opens a save or open dialog
    // starting in the last folder used.
    chooseFile_ = [this](bool save, const QString& caption, const QString& filter) {
        return save ? QFileDialog::getSaveFileName(this, caption, lastFolder_, filter)
                    : QFileDialog::getOpenFileName(this, caption, lastFolder_, filter);
    };

    connect(ui_->CurveList, &TCurveList::FilesDropped, this, [this](const QStringList& paths) { OpenFiles(paths); });
    connect(ui_->CurveList, &QTreeWidget::currentItemChanged, this,
            [this] { SetCurrentIndex(ui_->CurveList->indexOfTopLevelItem(ui_->CurveList->currentItem())); });
    connect(ui_->CurveList, &TCurveList::ValueEdited, this,
            [this](int index, int column, const QString& text) { SetCurveValue(index, column, text); });
    connect(ui_->FitPlot, &TFitPlot::StartPeakAdded, this, [this](double T) { AddStartPeakAt(T); });
    connect(ui_->FitPlot, &TFitPlot::StartPeakMoved, this, [this](int index, double T) { MoveStartPeak(index, T); });
    connect(ui_->FitPlot, &TFitPlot::StartPeakRemoved, this, [this](int index) { RemoveStartPeak(index); });

    // The combo boxes must be filled before ShowCurrent sets their indices, and the settings must
    // be restored before the window first shows a curve.
    SetUpFitControls();
    SetUpActions();
    RestoreSettings();
    ShowCurrent(true);
    ShowStatus(QStringLiteral("曲線のファイルを開くか、一覧にドロップしてください"));
}

TAnalysisWindow::~TAnalysisWindow() = default;

TFitPlot* TAnalysisWindow::Plot() const
{
    return ui_->FitPlot;
}
TCurveList* TAnalysisWindow::CurveList() const
{
    return ui_->CurveList;
}
TMethodTabs* TAnalysisWindow::MethodTabs() const
{
    return ui_->Tabs;
}
QString TAnalysisWindow::FiguresText() const
{
    return ui_->FiguresLabel->text();
}
QString TAnalysisWindow::StatusText() const
{
    return ui_->StatusBar->currentMessage();
}

void TAnalysisWindow::SetUpActions()
{
    // Every menu command runs through RunCommand, so an exception from a handler is reported
    // instead of escaping the Qt event loop.
    const auto on = [this](QAction* action, auto handler) {
        connect(action, &QAction::triggered, this, [this, handler] { RunCommand(handler); });
    };
    on(ui_->ActionOpen, [this] {
        const QStringList paths = QFileDialog::getOpenFileNames(this, QStringLiteral("曲線を開く"), lastFolder_,
                                                                QString::fromUtf8(kCurveFilter));
        if (!paths.isEmpty()) {
            // The next dialog starts in the folder of the first file chosen.
            lastFolder_ = QFileInfo(paths.front()).absolutePath();
            OpenFiles(paths);
        }
    });
    on(ui_->ActionRemoveCurve, [this] {
        if (current_ < 0)
            return;
        // Removal is refused while a fit runs, because fitCurve_ holds a position in curves_ that
        // removal would shift.
        if (runner_->IsRunning()) {
            ShowStatus(QStringLiteral("フィットの実行中は曲線を閉じられません"));
            return;
        }
        curves_.erase(curves_.begin() + current_);
        // Undo commands store curve positions, so they would point at the wrong curves after an
        // erase.
        undo_->clear();
        // The selection stays at the same position, or moves to the new last curve: removing index
        // 2 of 3 selects 1, and removing index 0 of 3 selects the former index 1, now at 0.
        current_ = curves_.empty() ? -1 : std::min(current_, int(curves_.size()) - 1);
        ShowCurveList();
        ShowCurrent(true);
    });
    on(ui_->ActionOpenSession, [this] {
        const QString path = ChooseFile(false, QStringLiteral("セッションを開く"), QString::fromUtf8(kSessionFilter));
        if (!path.isEmpty())
            OpenSession(path);
    });
    on(ui_->ActionSaveSession, [this] {
        const QString path = ChooseFile(true, QStringLiteral("セッションを保存"), QString::fromUtf8(kSessionFilter));
        if (!path.isEmpty()) {
            // The confirmation is shown only if SaveSession returns; a throw skips it and
            // RunCommand reports the error instead.
            SaveSession(path);
            ShowStatus(QStringLiteral("セッションを保存しました: %1").arg(path));
        }
    });
    on(ui_->ActionExportCsv, [this] {
        ExportWith(QStringLiteral("表を CSV で書き出す"), QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"),
                   [this](const QString& path) { ExportTableCsv(path); });
    });
    on(ui_->ActionExportJson, [this] {
        ExportWith(QStringLiteral("表を JSON で書き出す"), QStringLiteral("JSON (*.json)"), QStringLiteral("json"),
                   [this](const QString& path) { ExportTableJson(path); });
    });
    on(ui_->ActionExportComponents, [this] {
        ExportWith(QStringLiteral("成分と残差を CSV で書き出す"), QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"),
                   [this](const QString& path) { ExportComponentsCsv(path); });
    });
    on(ui_->ActionExportPlot, [this] {
        const QString path =
            ChooseFile(true, QStringLiteral("図を保存"), PictureNameFilters().join(QStringLiteral(";;")));
        if (path.isEmpty())
            return;
        // PNG is passed as the fallback format, and the resolved path, not the typed one, is
        // written and reported.
        const TPictureTarget target = ResolvePictureTarget(path, TPictureFormat::Png);
        ExportPlot(target.path, target.format);
        ShowStatus(QStringLiteral("図を保存しました: %1").arg(target.path));
    });
    on(ui_->ActionCopyTable, [this] {
        CopyTable();
        ShowStatus(QStringLiteral("表をクリップボードにコピーしました"));
    });
    connect(ui_->ActionClose, &QAction::triggered, this, &QWidget::close);

    // QUndoStack's own actions enable and disable themselves and show the text of the next
    // command. They take the place of the designer's undo and redo entries, which are removed and
    // lose their shortcuts so that no key is claimed twice. Redo also answers Ctrl+Y.
    QAction* undo = undo_->createUndoAction(this, QStringLiteral("元に戻す"));
    QAction* redo = undo_->createRedoAction(this, QStringLiteral("やり直し"));
    undo->setShortcut(ui_->ActionUndo->shortcut());
    redo->setShortcuts({ui_->ActionRedo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    ui_->MenuAnalysis->insertAction(ui_->ActionUndo, undo);
    ui_->MenuAnalysis->insertAction(ui_->ActionUndo, redo);
    ui_->MenuAnalysis->removeAction(ui_->ActionUndo);
    ui_->MenuAnalysis->removeAction(ui_->ActionRedo);
    ui_->ActionUndo->setShortcut({});
    ui_->ActionRedo->setShortcut({});

    on(ui_->ActionAuto, [this] { AutoStartValues(); });
    on(ui_->ActionClearStarts, [this] {
        if (const TAnalysisCurve* curve = Current()) {
            TFitModel model = curve->setup;
            model.components.clear();
            ChangeCurve(model, curve->outcome, QStringLiteral("開始値をすべて削除"));
        }
    });
    on(ui_->ActionFit, [this] { StartFit(); });
    on(ui_->ActionCancel, [this] { CancelFit(); });
    on(ui_->ActionFitAll, [this] { ui_->FitPlot->FitAll(); });
    QAction* log = ui_->FitPlot->LogSwitch()->Action();
    ui_->MenuView->addAction(log);
    // Adding the log-scale action to the window as well keeps its shortcut active even when the
    // View menu is closed.
    addAction(log);
    on(ui_->ActionAbout, [this] { AboutBox(); });

    // The buttons only trigger the actions, so clicks also run inside RunCommand and follow the
    // actions' enabled state.
    connect(ui_->AutoButton, &QPushButton::clicked, ui_->ActionAuto, &QAction::trigger);
    connect(ui_->FitButton, &QPushButton::clicked, ui_->ActionFit, &QAction::trigger);
    connect(ui_->CancelButton, &QPushButton::clicked, ui_->ActionCancel, &QAction::trigger);
    // Cancel stays disabled until StartFit launches a fit and is disabled again when the fit ends
    // or fails.
    ui_->ActionCancel->setEnabled(false);
}

void TAnalysisWindow::SetUpFitControls()
{
    ui_->ProgressBar->setRange(0, 1);
    ui_->ProgressBar->setValue(0);
    for (const TComponentModel model : AllValues<TComponentModel>())
        ui_->ModelBox->addItem(KineticsLabel(model), QString::fromUtf8(ToText(model)));
    // activated fires only on a user choice, not on the setCurrentIndex calls in ShowCurrent, so
    // showing a curve never pushes an edit. Choosing the kind the curve already has returns early
    // and leaves no empty undo entry.
    connect(ui_->BackgroundBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        RunCommand([this, index] {
            TAnalysisCurve* curve = Current();
            const auto kind = KindAt<kinetics::TBackgroundKind>(index);
            if (!curve || curve->setup.background.kind == kind)
                return;
            TFitModel model = curve->setup;
            SetBackgroundKind(model, *curve, kind);
            ChangeCurve(model, curve->outcome, QStringLiteral("背景 %1").arg(ui_->BackgroundBox->itemText(index)));
        });
    });
    // The weighting is written straight into the curve and is not undoable. Column weighting needs
    // a sigma column; without one, the box is set back to the curve's current weighting, whose
    // enum value equals its index.
    connect(ui_->WeightsBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        TAnalysisCurve* curve = Current();
        if (!curve)
            return;
        const auto weighting = KindAt<TWeighting>(index);
        if (weighting == TWeighting::Column && curve->sigma.empty()) {
            ShowStatus(QStringLiteral("この曲線には σ の列がありません"));
            ui_->WeightsBox->setCurrentIndex(int(curve->weighting));
            return;
        }
        curve->weighting = weighting;
    });
}

// --- Curves ----------------------------------------------------------------

bool TAnalysisWindow::OpenFiles(const QStringList& paths)
{
    // Each file is loaded on its own: a failure shows an error box, sets the result to false and
    // moves on to the next path. The status line counts the curves opened and quotes only the
    // first warning reported. An empty list returns true and changes nothing.
    bool all = true;
    int opened = 0;
    QString warnings;  // what the reader noticed, the first of it
    for (const QString& path : paths) {
        try {
            TAnalysisCurve curve = LoadCurveFile(Utf8Path(path));
            if (!curve.warnings.empty() && warnings.isEmpty())
                warnings = QString::fromStdString(curve.name + ": " + curve.warnings.front());
            AddCurve(std::move(curve));
            ++opened;
        } catch (...) {
            all = false;
            ShowCurrentException(this);
        }
    }
    if (opened > 0)
        ShowStatus(QStringLiteral("%1 個の曲線を読み込みました").arg(opened) +
                   (warnings.isEmpty() ? QString() : QStringLiteral("（%1）").arg(warnings)));
    return all;
}

void TAnalysisWindow::AddCurve(TAnalysisCurve curve)
{
    curves_.push_back(std::move(curve));
    // The newly added curve always becomes the current one.
    current_ = int(curves_.size()) - 1;
    ShowCurveList();
    ShowCurrent(true);
}

bool TAnalysisWindow::SetCurveValue(int index, int column, const QString& text)
{
    if (index < 0 || index >= int(curves_.size()))
        return false;
    TAnalysisCurve& curve = curves_[std::size_t(index)];
    // Any column other than the β column edits the area S.
    const bool beta = column == TCurveList::kBetaColumn;
    const QString name = beta ? QStringLiteral("β") : QStringLiteral("S");
    QString typed = text.trimmed();
    std::optional<double> value;
    // An empty entry or a dash clears the value. Otherwise a comma counts as the decimal point, so
    // "2,5" becomes 2.5. Zero, negative, non-finite or unparsable input is refused, and the list
    // is redrawn to bring back the old text.
    if (!typed.isEmpty() && typed != QStringLiteral("—")) {
        typed.replace(u',', u'.');
        bool ok = false;
        const double number = typed.toDouble(&ok);
        if (!ok || !std::isfinite(number) || number <= 0) {
            ShowStatus(QStringLiteral("%1 には正の数を入力してください: %2").arg(name, text));
            ShowCurveList();
            return false;
        }
        value = number;
    }
    (beta ? curve.betaKPerMin : curve.area) = value;
    ShowCurveList();
    // These values are not undoable. Passing false keeps the plot's current axis ranges.
    ShowCurrent(false);
    ShowStatus(
        value ? QStringLiteral("%1 = %2 %3")
                    .arg(name, QString::number(*value, 'g', 6), beta ? QStringLiteral("K/min") : QStringLiteral("m²"))
              : QStringLiteral("%1 を消しました").arg(name));
    return true;
}

void TAnalysisWindow::SetCurrentIndex(int index)
{
    // Choosing the current curve again is ignored, so the plot keeps its zoom.
    if (index < 0 || index >= int(curves_.size()) || index == current_)
        return;
    current_ = index;
    ShowCurveList();
    ShowCurrent(true);
}

TAnalysisCurve* TAnalysisWindow::Current()
{
    return current_ >= 0 && current_ < int(curves_.size()) ? &curves_[std::size_t(current_)] : nullptr;
}

const TAnalysisCurve* TAnalysisWindow::Current() const
{
    return current_ >= 0 && current_ < int(curves_.size()) ? &curves_[std::size_t(current_)] : nullptr;
}

void TAnalysisWindow::ShowCurveList()
{
    ui_->CurveList->ShowCurves(curves_, current_);
}

void TAnalysisWindow::ShowCurrent(bool fitRanges)
{
    // fitRanges is passed to the plot; callers pass true when a different curve comes into view
    // and false when the same curve changes. The combo indices are the enum values, matching the
    // order KindAt relies on.
    const TAnalysisCurve* curve = Current();
    ui_->FitPlot->Show(curve, fitRanges);
    table_->SetCurve(curve);
    ui_->ParameterView->resizeColumnsToContents();
    ui_->Tabs->ShowCurves(&curves_, current_);
    if (curve) {
        ui_->BackgroundBox->setCurrentIndex(int(curve->setup.background.kind));
        ui_->WeightsBox->setCurrentIndex(int(curve->weighting));
    }
    ShowFigures();
    setWindowTitle(curve ? QStringLiteral("tscsim 解析 - %1").arg(QString::fromStdString(curve->name))
                         : QStringLiteral("tscsim 解析"));
}

void TAnalysisWindow::ShowFigures()
{
    const TAnalysisCurve* curve = Current();
    // Before any fit, the label shows only the number of start components, and with no curve it is
    // cleared.
    if (!curve || !curve->outcome) {
        ui_->FiguresLabel->setText(
            curve ? QStringLiteral("成分 %1 個。フィットはまだです。").arg(curve->setup.components.size()) : QString());
        return;
    }
    const nlohmann::ordered_json& json = curve->outcome->json;
    const bool converged = json.value("converged", false);
    QString text;
    text += QStringLiteral("FOM: %1 %\n").arg(Figure(json, "fom", 4));
    text += QStringLiteral("換算 χ²: %1\n").arg(Figure(json, "chi2_reduced"));
    text += QStringLiteral("R²: %1\n").arg(Figure(json, "r2", 8));
    text += QStringLiteral("反復: %1　開始点: %2 / %3\n")
                .arg(Figure(json, "iterations"), Figure(json, "starts"), Figure(json, "starts_requested"));
    text += converged ? QStringLiteral("収束しました\n")
                      : QStringLiteral("収束していません（%1）\n")
                            .arg(QString::fromStdString(json.value("termination", std::string())));
    const auto& background = json["background"];
    const std::string none = ToText(kinetics::TBackgroundKind::None);
    // A background line appears only when the result names a background other than None, followed
    // by each of its numeric parameters.
    if (background.is_object() && background.value("model", none) != none) {
        text += QStringLiteral("背景 (%1):").arg(QString::fromStdString(background.value("model", "")));
        for (const TParam param : kBackgroundParams) {
            const char* key = ToText(param);
            if (background.contains(key) && background[key].is_number())
                text += QStringLiteral(" %1 = %2").arg(QString::fromUtf8(key), Figure(background, key));
        }
        text += u'\n';
    }
    // Only string notes are shown; other entries are skipped.
    for (const auto& note : json["notes"])
        if (note.is_string())
            text += QString::fromStdString(note.get<std::string>()) + u'\n';
    ui_->FiguresLabel->setText(text.trimmed());
}

void TAnalysisWindow::ShowStatus(const QString& text)
{
    ui_->StatusBar->showMessage(text);
}

void TAnalysisWindow::RunCommand(const std::function<void()>& handler)
{
    RunGuarded(this, handler);
}

// --- Models ------------------------------------------------------------------

void TAnalysisWindow::ChangeCurve(const TFitModel& setup, const std::optional<TFitOutcome>& outcome,
                                  const QString& what)
{
    const TAnalysisCurve* curve = Current();
    if (!curve)
        return;
    // QUndoStack::push calls redo() at once, so the new state is applied through ApplyCurveState
    // during this call. The edit is always recorded against the current curve, with its present
    // setup and outcome as the before state.
    undo_->push(new TCurveEdit(this, current_, curve->setup, curve->outcome, setup, outcome, what));
}

void TAnalysisWindow::ApplyCurveState(int index, const TFitModel& setup, const std::optional<TFitOutcome>& outcome)
{
    if (index < 0 || index >= int(curves_.size()))
        return;
    curves_[std::size_t(index)].setup = setup;
    curves_[std::size_t(index)].outcome = outcome;
    // Undoing an edit of another curve switches the selection to it and resets its view; an edit
    // of the shown curve keeps the axis ranges.
    if (index != current_) {
        current_ = index;
        ShowCurveList();
        ShowCurrent(true);
    } else {
        ShowCurrent(false);
    }
}

TComponentModel TAnalysisWindow::NewComponentModel() const
{
    // The box stores each model's text; if that text does not parse, first-order kinetics is used.
    return FromText<TComponentModel>(ui_->ModelBox->currentData().toString().toStdString())
        .value_or(TComponentModel::FirstOrder);
}

bool TAnalysisWindow::AutoStartValues()
{
    const TAnalysisCurve* curve = Current();
    if (!curve) {
        ShowStatus(QStringLiteral("曲線がありません"));
        return false;
    }
    try {
        TFitModel model = AutomaticStartModel(*curve, NewComponentModel());
        // The count is read before ChangeCurve because applying the edit replaces the curve's
        // setup.
        const std::size_t count = model.components.size();
        ChangeCurve(model, curve->outcome, QStringLiteral("開始値を自動で探す"));
        ShowStatus(QStringLiteral("開始値: %1 個のピークが見つかりました").arg(count));
        return true;
    } catch (const core::ETscError& error) {
        ShowStatus(QString::fromUtf8(error.what()));
        return false;
    }
}

bool TAnalysisWindow::AddStartPeakAt(double T)
{
    const TAnalysisCurve* curve = Current();
    if (!curve)
        return false;
    try {
        TFitModel model = curve->setup;
        const std::size_t index = AddStartPeak(model, *curve, T, NewComponentModel());
        // The component number shown is 1-based, and T is printed to one decimal place, so 351.27
        // K reads as 351.3 K.
        ChangeCurve(model, curve->outcome, QStringLiteral("開始値を追加 (%1 K)").arg(T, 0, 'f', 1));
        ShowStatus(QStringLiteral("成分 %1 を %2 K に追加しました").arg(index + 1).arg(T, 0, 'f', 1));
        return true;
    } catch (const core::ETscError& error) {
        ShowStatus(QString::fromUtf8(error.what()));
        return false;
    }
}

bool TAnalysisWindow::MoveStartPeak(int index, double T)
{
    const TAnalysisCurve* curve = Current();
    if (!curve || index < 0 || index >= int(curve->setup.components.size()))
        return false;
    try {
        TFitModel model = curve->setup;
        ui::MoveStartPeak(model, *curve, std::size_t(index), T);
        ChangeCurve(model, curve->outcome, QStringLiteral("成分 %1 を移動").arg(index + 1));
        return true;
    } catch (const core::ETscError& error) {
        ShowStatus(QString::fromUtf8(error.what()));
        // Redraws from the unchanged setup, so the plot drops the dragged position.
        ShowCurrent(false);
        return false;
    }
}

bool TAnalysisWindow::RemoveStartPeak(int index)
{
    const TAnalysisCurve* curve = Current();
    if (!curve || index < 0 || index >= int(curve->setup.components.size()))
        return false;
    TFitModel model = curve->setup;
    // The index has already been checked above, so the removal is not silently skipped.
    ui::RemoveStartPeak(model, std::size_t(index));
    ChangeCurve(model, curve->outcome, QStringLiteral("成分 %1 を削除").arg(index + 1));
    return true;
}

// --- The fit -------------------------------------------------------------------

bool TAnalysisWindow::StartFit()
{
    if (runner_->IsRunning()) {
        ShowStatus(QStringLiteral("フィットの実行中です。終わるか中止するまでお待ちください"));
        return false;
    }
    const TAnalysisCurve* curve = Current();
    if (!curve) {
        ShowStatus(QStringLiteral("曲線がありません"));
        return false;
    }
    // The checks run in order: a running fit, no curve, no start values, then CheckFit. Only a
    // curve that passes all of them reaches the runner.
    if (curve->setup.components.empty()) {
        ShowStatus(QStringLiteral("開始値がありません: 自動で探すか、図をクリックして加えてください"));
        return false;
    }
    const TFitOptions options = FitOptionsFor(*curve, std::size_t(ui_->StartsBox->value()));
    try {
        CheckFit(curve->Data(), curve->setup, options.weighting, curve->T0());
    } catch (const core::ETscError& error) {
        ShowStatus(QString::fromUtf8(error.what()));
        return false;
    }
    // The result is later applied to this curve even if the user selects another one meanwhile.
    // The index stays valid because removing curves and opening sessions are refused while a fit
    // runs.
    fitCurve_ = current_;
    runner_->Start(curve->Data(), curve->setup, options);
    ui_->ActionCancel->setEnabled(true);
    ui_->CancelButton->setEnabled(true);
    ShowStatus(QStringLiteral("フィット中…"));
    return true;
}

void TAnalysisWindow::SetStartCount(int starts)
{
    ui_->StartsBox->setValue(starts);
}

int TAnalysisWindow::StartCount() const
{
    return ui_->StartsBox->value();
}

void TAnalysisWindow::CancelFit()
{
    if (!runner_->IsRunning())
        return;
    runner_->Cancel();
    ShowStatus(QStringLiteral("中止しています…"));
}

void TAnalysisWindow::OnFitProgress(std::size_t done, std::size_t total)
{
    // A total of zero would give the range 0..0, which Qt shows as a busy indicator, so the
    // maximum is at least 1. done is capped at total.
    ui_->ProgressBar->setRange(0, int(std::max<std::size_t>(total, 1)));
    ui_->ProgressBar->setValue(int(std::min(done, total)));
}

void TAnalysisWindow::OnFitFinished(const TFitResult& result)
{
    ui_->ActionCancel->setEnabled(false);
    ui_->CancelButton->setEnabled(false);
    const int index = fitCurve_;
    fitCurve_ = -1;
    // A cancelled fit leaves the curve's setup and outcome unchanged.
    if (result.end == TFitEnd::Cancelled) {
        ShowStatus(QStringLiteral("フィットを中止しました。前の結果はそのままです"));
        return;
    }
    if (index < 0 || index >= int(curves_.size()))
        return;
    const TAnalysisCurve& curve = curves_[std::size_t(index)];
    // The fitted model becomes the new setup, so the next fit starts from the fitted values, and
    // undo brings back both the old starts and the old outcome. If this curve is not the one
    // shown, applying the edit selects it.
    undo_->push(new TCurveEdit(this, index, curve.setup, curve.outcome, result.model, OutcomeOf(result),
                               QStringLiteral("フィット")));
    ShowStatus(result.converged ? QStringLiteral("フィットが収束しました（%1 秒）").arg(result.seconds, 0, 'f', 2)
                                : QStringLiteral("フィットは収束していません（%1）: 最良の結果を表示しています")
                                      .arg(QString::fromUtf8(ToText(result.end))));
}

void TAnalysisWindow::OnFitFailed(const QString& message)
{
    ui_->ActionCancel->setEnabled(false);
    ui_->CancelButton->setEnabled(false);
    fitCurve_ = -1;
    // The message is shown in a dialog and stays in the status bar after the dialog closes.
    ShowErrorBox(this, message);
    ShowStatus(message);
}

// --- Export and session --------------------------------------------------------

void TAnalysisWindow::ExportWith(const QString& caption, const QString& filter, const QString& suffix,
                                 const std::function<void(const QString&)>& write)
{
    QString path = ChooseFile(true, caption, filter);
    if (path.isEmpty())
        return;
    // The suffix is added only when the name has none: "table" becomes "table.csv", while
    // "table.v2" keeps its name because QFileInfo reads "v2" as its suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + suffix;
    // If write throws, the success message is skipped and RunCommand reports the error.
    write(path);
    ShowStatus(QStringLiteral("書き出しました: %1").arg(path));
}

void TAnalysisWindow::ExportTableCsv(const QString& path) const
{
    // The table is written with comma separators; CopyTable uses tabs for the clipboard.
    fileio::WriteFileAtomically(Utf8Path(path), table_->Text(','));
}

void TAnalysisWindow::ExportTableJson(const QString& path) const
{
    const TAnalysisCurve* curve = Current();
    if (!curve || !curve->outcome)
        throw core::ETscError("書き出すフィット結果がありません");
    const nlohmann::ordered_json& json = curve->outcome->json;
    // Indented by 2 spaces with non-ASCII characters kept as UTF-8. Invalid UTF-8 is replaced
    // instead of throwing, and a trailing newline ends the file.
    fileio::WriteFileAtomically(Utf8Path(path),
                                json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

void TAnalysisWindow::ExportComponentsCsv(const QString& path) const
{
    const TAnalysisCurve* curve = Current();
    if (!curve || !curve->outcome)
        throw core::ETscError("書き出すフィット結果がありません");
    fileio::WriteFileAtomically(Utf8Path(path), ComponentsCsv(*curve, *curve->outcome));
}

void TAnalysisWindow::ExportPlot(const QString& path, TPictureFormat format) const
{
    QCustomPlot* plot = ui_->Tabs->VisiblePlot();
    // The plot of the visible method tab is exported when there is one, otherwise the fit plot.
    ui::ExportPicture(plot ? *plot : static_cast<QCustomPlot&>(*ui_->FitPlot), path, format);
}

void TAnalysisWindow::CopyTable() const
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(table_->Text('\t')));
}

void TAnalysisWindow::SaveSession(const QString& path) const
{
    TSession session;
    // Every curve is saved with its setup and outcome, together with the selection and the start
    // count.
    session.curves = curves_;
    session.current = current_;
    session.starts = std::size_t(ui_->StartsBox->value());
    fileio::WriteFileAtomically(Utf8Path(path), SessionJson(session));
}

void TAnalysisWindow::OpenSession(const QString& path)
{
    if (runner_->IsRunning()) {
        ShowStatus(QStringLiteral("フィットの実行中はセッションを開けません"));
        return;
    }
    // Reading happens before any state changes, so a failing file leaves the open curves
    // untouched.
    TSession session = ReadSessionFile(Utf8Path(path));
    curves_ = std::move(session.curves);
    current_ = session.current;
    ui_->StartsBox->setValue(int(session.starts));
    // Undo commands refer to positions in the old list, so they are dropped with it.
    undo_->clear();
    ShowCurveList();
    ShowCurrent(true);
    ShowStatus(QStringLiteral("セッションを開きました: %1").arg(path));
}

QString TAnalysisWindow::ChooseFile(bool save, const QString& caption, const QString& filter)
{
    const QString path = chooseFile_(save, caption, filter);
    if (!path.isEmpty()) {
        // A cancelled dialog returns an empty path and leaves lastFolder_ unchanged.
        lastFolder_ = QFileInfo(path).absolutePath();
    }
    return path;
}

// --- Settings and the rest -------------------------------------------------------

QString TAnalysisWindow::SettingsPath()
{
    // The file sits in the platform's shared configuration folder, under its own subfolder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/tscsim/analysis.ini");
}

void TAnalysisWindow::RestoreSettings()
{
    // Reading never creates the file.
    if (!QFileInfo::exists(SettingsPath()))
        return;
    const QSettings settings(SettingsPath(), QSettings::IniFormat);
    const QByteArray geometry = settings.value(QStringLiteral("geometry")).toByteArray();
    // An empty value, as from an older settings file without the key, leaves the default geometry
    // and splitter sizes.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    const QByteArray splitter = settings.value(QStringLiteral("splitter")).toByteArray();
    if (!splitter.isEmpty())
        ui_->MainSplitter->restoreState(splitter);
    lastFolder_ = settings.value(QStringLiteral("lastFolder")).toString();
}

void TAnalysisWindow::SaveSettings() const
{
    QSettings settings(SettingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("splitter"), ui_->MainSplitter->saveState());
    settings.setValue(QStringLiteral("lastFolder"), lastFolder_);
    // Writes to disk at once instead of waiting for the QSettings object to be destroyed.
    settings.sync();
}

void TAnalysisWindow::closeEvent(QCloseEvent* event)
{
    // The worker is cancelled and waited for before settings are saved, so no fit is still running
    // after the window closes.
    if (runner_->IsRunning()) {
        runner_->Cancel();
        runner_->Wait();
    }
    SaveSettings();
    QMainWindow::closeEvent(event);
}

void TAnalysisWindow::AboutBox()
{
    QMessageBox::about(this, QStringLiteral("tscsim 解析について"),
                       QStringLiteral("tscsim 解析 %1\n\n測定した熱刺激電流の曲線を読み込み、ピークに分解して"
                                      "トラップ準位を求めます。")
                           .arg(QStringLiteral(TSCSIM_VERSION)));
}

}  // namespace ui
