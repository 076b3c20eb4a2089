// The list of loaded curves: file name, β, S and number of points. Files
// dropped on it are handed to the window to load.
#pragma once

#include <vector>

#include <QStringList>
#include <QTreeWidget>

#include "ui/analysis/AnalysisData.h"

class TCurveList : public QTreeWidget {
    Q_OBJECT
public:
    explicit TCurveList(QWidget* parent = nullptr);

    // One line a curve, the selection kept where it can be.
    void ShowCurves(const std::vector<analysisui::TAnalysisCurve>& curves, int current);

signals:
    void FilesDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The local files among dropped data.
QStringList DroppedFiles(const QMimeData* data);
