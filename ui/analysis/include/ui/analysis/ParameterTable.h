// The parameter table: one row per component, its kinetics and, for Im, Tm,
// E and b or σ, the value (a start value, or the fit's result once fitted;
// checked when fixed), its standard error after a fit, and its bounds (empty:
// the default). A value that ended on a bound is marked red. Edits are not
// made here: each becomes a whole new model handed to the editor the window
// installs, which puts it on its undo stack.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include "ui/analysis/AnalysisData.h"

namespace ui {

class TParameterTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The four quantities of a row and what is shown of each.
    enum class TField { Value, Error, Lower, Upper };
    static constexpr int kFieldsPerParameter = 4;
    static constexpr int kParameterCount = 4;  // Im, Tm, E, b or σ

    explicit TParameterTableModel(QObject* parent = nullptr);

    // The curve shown (nullptr: none). The model only reads it; call
    // Refresh after the curve changed.
    void SetCurve(const TAnalysisCurve* curve);
    void Refresh();

    using TEditor = std::function<void(const fitting::TFitModel& model, const QString& what)>;
    void SetEditor(TEditor editor) { editor_ = std::move(editor); }

    // Column of a parameter's field; the parameter a column shows (for the
    // fourth: b or σ, as the row's kinetics has).
    static int Column(int parameter, TField field) { return 1 + parameter * kFieldsPerParameter + int(field); }
    // The number in a cell (Qt::UserRole), nullopt where it is empty.
    std::optional<double> Number(int row, int parameter, TField field) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The table as text: a header line and one line a component, cells
    // separated by `separator`, numbers in their shortest exact form (CSV
    // with ",", the clipboard's TSV with "\t").
    std::string Text(char separator) const;

signals:
    // An edit that cannot be made (not a number, outside the bounds).
    void EditRefused(const QString& reason);

private:
    std::optional<fitting::TParam> ParamAt(int row, int parameter) const;
    const nlohmann::ordered_json* ResultComponent(int row) const;
    bool AtBound(int row, fitting::TParam param) const;

    const TAnalysisCurve* curve_ = nullptr;
    TEditor editor_;
};

// Japanese names of the kinetics: 一次, 二次, 一般次数, ガウス分布.
QString KineticsLabel(fitting::TComponentModel model);

// The kinetics column's editor: a list of the four kinetics.
class TKineticsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

}  // namespace ui
