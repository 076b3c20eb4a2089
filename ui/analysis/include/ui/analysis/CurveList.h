// The list of loaded curves: file name, β, S and number of points. β and S
// are edited in place (a double click); files dropped on it are handed to
// the window to load.
#pragma once

#include <vector>

#include <QStringList>
#include <QTreeWidget>

#include "ui/analysis/AnalysisData.h"

namespace ui {

class TCurveList : public QTreeWidget {
    Q_OBJECT
public:
    explicit TCurveList(QWidget* parent = nullptr);

    // One line a curve, the selection kept where it can be.
    void ShowCurves(const std::vector<TAnalysisCurve>& curves, int current);

    static constexpr int kBetaColumn = 1;
    static constexpr int kAreaColumn = 2;

signals:
    void FilesDropped(const QStringList& paths);
    // The user typed `text` into the β or S cell of curve `index`.
    void ValueEdited(int index, int column, const QString& text);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The local files among dropped data.
QStringList DroppedFiles(const QMimeData* data);

}  // namespace ui
