#include "ui/analysis/MethodTabs.h"

TMethodTabs::TMethodTabs(QWidget* parent) : QTabWidget(parent) {}

void TMethodTabs::AddMethodPages() {}

void TMethodTabs::ShowCurves(const std::vector<analysisui::TAnalysisCurve>* curves, int current)
{
    curves_ = curves;
    current_ = current;
}

QCustomPlot* TMethodTabs::VisiblePlot() const { return nullptr; }
