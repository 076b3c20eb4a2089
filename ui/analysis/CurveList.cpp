/*
 * Shows the analysis curves as a four-column list (file, β, S, point count) and accepts local
 * files dropped onto it. ShowCurves rebuilds every row from the caller's vector with signals
 * blocked, so only the user's edits of the β or S cells reach ValueEdited, carrying the row index,
 * the column and the raw text. Dropped local paths leave through FilesDropped, and reading or
 * parsing them is left to whoever listens.
 */
#include "ui/analysis/CurveList.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

namespace ui {

namespace {

// Six significant digits, or a dash when the value is absent, so an unset β or S cell still shows
// something.
QString Optional(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'g', 6) : QStringLiteral("—");
}

}  // namespace

// Keeps only the local-file URLs of a drag, so remote URLs are skipped. A null or URL-less payload
// yields an empty list, which the drag handlers take as a refusal.
QStringList DroppedFiles(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

TCurveList::TCurveList(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(4);
    setHeaderLabels(
        {QStringLiteral("ファイル"), QStringLiteral("β [K/min]"), QStringLiteral("S [m²]"), QStringLiteral("点数")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    // Drag events arrive at the tree's viewport, so it has to accept drops as well as the widget.
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    setToolTip(
        QStringLiteral("曲線のファイルをここにドロップすると読み込みます。β と S はダブルクリックで入力できます"));
    // Only β and S are the user's to change.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The editor is opened by hand, and only in the β and S columns. Every item is flagged
    // editable, so without this check the name and count cells would be editable too.
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column == kBetaColumn || column == kAreaColumn)
            editItem(item, column);
    });
    // itemChanged also fires on programmatic setText; ShowCurves blocks signals while it fills
    // rows, so this reports only user edits, with the row found by its top-level index.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == kBetaColumn || column == kAreaColumn)
            emit ValueEdited(indexOfTopLevelItem(item), column, item->text(column));
    });
}

void TCurveList::ShowCurves(const std::vector<TAnalysisCurve>& curves, int current)
{
    // Without the blocker, each setText below would emit itemChanged and the refill would look
    // like a run of user edits.
    const QSignalBlocker block(this);
    clear();
    for (const TAnalysisCurve& curve : curves) {
        auto* item = new QTreeWidgetItem(this);
        item->setText(0, QString::fromStdString(curve.name));
        item->setToolTip(0, QString::fromStdString(curve.path.empty() ? curve.name : curve.path));
        item->setText(1, Optional(curve.betaKPerMin));
        item->setText(2, Optional(curve.area));
        item->setText(3, QString::number(curve.T.size()));
        for (int column = 1; column < 4; ++column)
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    // A current of -1 or past the end leaves no row selected.
    if (current >= 0 && current < topLevelItemCount())
        setCurrentItem(topLevelItem(current));
    for (int column = 1; column < 4; ++column)
        resizeColumnToContents(column);
}

void TCurveList::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

// Qt asks again on each move of the drag, so the same test is repeated here; otherwise the accept
// given on enter could be lost.
void TCurveList::dragMoveEvent(QDragMoveEvent* event)
{
    if (!DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCurveList::dropEvent(QDropEvent* event)
{
    const QStringList paths = DroppedFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit FilesDropped(paths);
}

}  // namespace ui
