#include "ui/Unit1.h"

#include "ui_Unit1.h"

#include <memory>
#include <string>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVector>
#include <QWindow>

#include "model/FloatEnvironment.h"
#include "model/Inputs.h"
#include "model/NumberText.h"
#include "model/ResultLine.h"
#include "resultfiles/ResultFiles.h"
#include "ui/ResultsList.h"
#include "ui/common/ErrorBox.h"
#include "ui/common/Fonts.h"

namespace ui {

namespace {

// Where the window opens and how large it is, frame included.
const QRect kDesignedFrame(192, 107, 696, 480);

// Room a caption leaves between its text and the field beside it.
constexpr int kCaptionGap = 3;

// The file-type filters of both dialogs: what the user reads, and the
// patterns it selects. The dialog is told to show only the title.
struct TFileFilter {
    const char* Title;
    const char* Patterns;  // separated by spaces
};
const TFileFilter kFileFilters[] = {
    {"テキストファイル(*.txt)", "*.txt"},
    {"ソースファイル(*.cpp,*.c,*.h)", "*.cpp *.c *.h"},
};

// Qt reads the patterns from the last parentheses of a filter.
QString QtFilter(const TFileFilter& filter)
{
    return QString::fromUtf8(filter.Title) + QStringLiteral(" (") + QString::fromUtf8(filter.Patterns) + u')';
}

// The filter the dialog has selected, in the form setNameFilters was given.
QString SelectedQtFilter(const QFileDialog& dialog)
{
    const QString selected = dialog.selectedNameFilter();
    for (const TFileFilter& filter : kFileFilters)
        if (selected == QString::fromUtf8(filter.Title) || selected == QtFilter(filter))
            return QtFilter(filter);
    return QtFilter(kFileFilters[0]);
}

QFileDialog* NewFileDialog(QWidget* parent, QFileDialog::AcceptMode mode)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog shows the filter titles exactly as written; the
    // platform dialogs cut them at the first parenthesis.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setDefaultSuffix(QString());
    QStringList filters;
    for (const TFileFilter& filter : kFileFilters)
        filters << QtFilter(filter);
    dialog->setNameFilters(filters);
    return dialog;
}

// Puts `path` into the dialog's name field, the dialog in the path's folder
// when that exists.
void PresetFileName(QFileDialog& dialog, const QString& path)
{
    if (!path.isEmpty() && QFileInfo(path).absoluteDir().exists()) {
        dialog.selectFile(path);
        return;
    }
    // selectFile ignores an empty name, so the name typed last time would
    // stay, and it cuts a path into a missing folder down to a wrong one.
    if (auto* nameEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        nameEdit->setText(path);
}

// The wait cursor for as long as a computation runs, also when it fails.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
    , ui_(std::make_unique<Ui::TForm1>())
{
    InstallFontSubstitutions();
    // Set first, so every control is built with it.
    setFont(FormFont());
    ui_->setupUi(this);
    ClientArea = ui_->ClientArea;
    ClientContents = ui_->ClientContents;
    PageControl1 = ui_->PageControl1;
    TabSheet1 = ui_->TabSheet1;
    TabSheet2 = ui_->TabSheet2;
    Edit1 = ui_->Edit1, Edit2 = ui_->Edit2, Edit3 = ui_->Edit3, Edit4 = ui_->Edit4;
    Edit5 = ui_->Edit5, Edit6 = ui_->Edit6, Edit7 = ui_->Edit7;
    Label1 = ui_->Label1, Label2 = ui_->Label2, Label3 = ui_->Label3, Label4 = ui_->Label4;
    Label5 = ui_->Label5, Label6 = ui_->Label6, Label7 = ui_->Label7, Label8 = ui_->Label8;
    Label9 = ui_->Label9, Label10 = ui_->Label10, Label11 = ui_->Label11, Label12 = ui_->Label12;
    Label13 = ui_->Label13, Label14 = ui_->Label14, Label17 = ui_->Label17, Label18 = ui_->Label18;
    Button1 = ui_->Button1, Button2 = ui_->Button2, Button3 = ui_->Button3, Button4 = ui_->Button4;
    Memo1 = ui_->Memo1, Memo2 = ui_->Memo2;
    Chart1 = ui_->Chart1;

    // The captions keep the places the form gives them; where the stand-in
    // font would run a text up to or under its field, it is condensed a little.
    for (QLabel* label : ClientContents->findChildren<QLabel*>()) {
        const QFont fitted = CondensedToFit(label->font(), label->text(), label->width() - kCaptionGap);
        if (fitted != label->font())
            label->setFont(fitted);
    }

    // Button face behind everything but the lists and the chart.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    ClientArea->viewport()->setBackgroundRole(QPalette::Button);
    ClientContents->setBackgroundRole(QPalette::Button);
    for (QWidget* tab : {TabSheet1, TabSheet2})
        tab->setBackgroundRole(QPalette::Button);

    move(kDesignedFrame.topLeft());
    resize(kDesignedFrame.size());
    PageControl1->setCurrentIndex(0);
    PageControl1->tabBar()->setFocus();

    SaveDialog1 = NewFileDialog(this, QFileDialog::AcceptSave);
    OpenDialog1 = NewFileDialog(this, QFileDialog::AcceptOpen);
    saveFilter_ = openFilter_ = QtFilter(kFileFilters[0]);
    RunFileDialog = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; };

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);

    AnalyzeAction = new QAction(QStringLiteral("この曲線を解析…"), this);
    AnalyzeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    AnalyzeAction->setShortcutContext(Qt::WindowShortcut);
    addAction(AnalyzeAction);
    Chart1->AddMenuAction(AnalyzeAction);
    connect(AnalyzeAction, &QAction::triggered, this, &TForm1::AnalysisRequested);
}

TForm1::~TForm1() = default;

void TForm1::ClearViews()
{
    computed_.reset();
    ShowListText(*Memo1, QString());
    Memo2->clear();
    Chart1->ClearSeries();
}

void TForm1::Button1Click()
{
    RunGuarded(this, [this] {
        const TBusyCursor busy;
        ClearViews();
        // A plugin or an input method may have changed the precision control.
        model::SetFloatEnvironment();

        model::TTscInputTexts texts;
        texts.Et = Edit1->text().toStdString();
        texts.Nt = Edit4->text().toStdString();
        texts.BetaKPerMin = Edit3->text().toStdString();
        texts.Vt = Edit2->text().toStdString();
        texts.T0 = Edit5->text().toStdString();
        texts.Tend = Edit6->text().toStdString();
        texts.S = Edit7->text().toStdString();
        model::ReadTscInputs(texts, Params);

        // The views are filled once at the end: line by line, a long curve
        // would spend its time redrawing the list and the chart.
        QString lines;
        QVector<double> temperatures;
        QVector<double> currents;
        const auto showSteps = [&] {
            ShowListText(*Memo1, std::move(lines));
            Chart1->SetSeries(temperatures, currents);
        };
        model::TTscPoint peak;
        try {
            peak = model::ComputeTscCurve(Params, [&](const model::TTscPoint& point) {
                I = point.I;
                const std::string line = model::FormatResultLine(point.T, I);
                lines += QLatin1String(line.data(), qsizetype(line.size()));
                lines += u'\n';
                temperatures.append(point.T);
                currents.append(I);
            });
        } catch (...) {
            // The steps completed before the fault stay visible under the box.
            showSteps();
            throw;
        }
        showSteps();
        computed_ = TComputedCurve{texts, Params, temperatures, currents};
        Memo2->setPlainText(QString::fromStdString(model::FormatResultLine(peak.T, peak.I)) + u'\n');
    });
}

void TForm1::Button2Click()
{
    RunGuarded(this, [this] { ClearViews(); });
}

bool TForm1::ChooseFile(QFileDialog& dialog, QString& rememberedFilter)
{
    PresetFileName(dialog, FileName);
    dialog.selectNameFilter(rememberedFilter);
    if (!RunFileDialog(dialog))
        return false;
    rememberedFilter = SelectedQtFilter(dialog);
    FileName = dialog.selectedFiles().value(0);
    return true;
}

void TForm1::Button3Click()
{
    RunGuarded(this, [this] {
        if (ChooseFile(*SaveDialog1, saveFilter_))
            resultfiles::SaveResultsText(FileName, ListText(*Memo1));
        FileName = QString();
    });
}

void TForm1::Button4Click()
{
    RunGuarded(this, [this] {
        if (ChooseFile(*OpenDialog1, openFilter_)) {
            const TBusyCursor busy;
            ShowListText(*Memo1, resultfiles::LoadResultsText(FileName));
        }
        FileName = QString();
    });
}

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        model::ReloadDecimalSeparator();
    QWidget::changeEvent(event);
}

bool TForm1::event(QEvent* event)
{
    // The frame's size is known only once the window system has framed the
    // window, at the latest when it is first activated.
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)
        FitFrameToDesign();
    return QWidget::event(event);
}

void TForm1::FitFrameToDesign()
{
    if (frameFitted_ || !windowHandle())
        return;
    // A window that opens maximised or minimised keeps the size it was given.
    if (windowState() != Qt::WindowNoState) {
        frameFitted_ = true;
        return;
    }
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    frameFitted_ = true;
    setGeometry(kDesignedFrame.marginsRemoved(frame));
}

}  // namespace ui
