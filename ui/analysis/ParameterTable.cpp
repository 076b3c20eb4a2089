/*
 * Presents the components of one analysis curve's fit setup as an editable Qt table. Column 0
 * holds each component's kinetics model, and each following group of kFieldsPerParameter columns
 * shows one parameter's value, standard error and bounds. The model only reads the curve given to
 * SetCurve. setData edits a copy of the setup and passes it, with a short description, to the
 * editor_ callback, and it reports rejected input through the EditRefused signal. Errors and
 * at-bound flags come from the curve's fit outcome JSON, and only while its component count
 * matches the setup. TKineticsDelegate supplies a combo box for column 0 that stores model keys,
 * which setData parses back.
 */
#include "ui/analysis/ParameterTable.h"

#include <cmath>

#include <QBrush>
#include <QColor>
#include <QComboBox>

#include "core/Numbers.h"
#include "fitting/FitErrors.h"

namespace ui {

using namespace fitting;

namespace {

// Header titles for each column group. The fourth group is shared by whichever of b, Sigma, R or
// Alpha a component has, as ParamAt chooses.
const char* const kParameterTitles[] = {"Im", "Tm [K]", "E [eV]", "b / σ [eV]"};
// Suffixes indexed by field. headerData appends them to the first word of the parameter title, so
// only the value column keeps the full title.
const char* const kFieldTitles[] = {"", " ±", " 下限", " 上限"};

QString Shown(double value)
{
    // Six significant digits are used for display only; EditRole and the text export use
    // core::ShortestText instead.
    return QString::number(value, 'g', 6);
}

// A number as typed: "." or "," as the decimal separator.
std::optional<double> ReadTyped(QString text)
{
    text = text.trimmed();
    text.replace(u',', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

// Display label for a kinetics model, shown in column 0 and in the delegate's combo box. A value
// outside the listed cases gives an empty string.
QString KineticsLabel(TComponentModel model)
{
    switch (model) {
    case TComponentModel::FirstOrder:
        return QStringLiteral("一次");
    case TComponentModel::SecondOrder:
        return QStringLiteral("二次");
    case TComponentModel::GeneralOrder:
        return QStringLiteral("一般次数");
    case TComponentModel::Gaussian:
        return QStringLiteral("ガウス分布");
    case TComponentModel::Otor:
        return QStringLiteral("OTOR");
    case TComponentModel::MixedOrder:
        return QStringLiteral("混合次数");
    }
    return {};
}

TParameterTableModel::TParameterTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Resetting the model around the pointer change makes attached views drop their cached rows and
// columns. The curve is only borrowed, so it must stay alive while it is set here.
void TParameterTableModel::SetCurve(const TAnalysisCurve* curve)
{
    beginResetModel();
    curve_ = curve;
    endResetModel();
}

// A full reset without changing the pointer, for when the borrowed curve's setup or outcome
// changed in place. The model keeps no copies, so this only tells views to re-read everything.
void TParameterTableModel::Refresh()
{
    beginResetModel();
    endResetModel();
}

int TParameterTableModel::rowCount(const QModelIndex& parent) const
{
    // One row per component. The table is flat, so child indexes and a missing curve both give
    // zero rows.
    return parent.isValid() || !curve_ ? 0 : int(curve_->setup.components.size());
}

int TParameterTableModel::columnCount(const QModelIndex& parent) const
{
    // Column 0 is the model, followed by kFieldsPerParameter columns for each of the
    // kParameterCount parameter groups.
    return parent.isValid() ? 0 : 1 + kParameterCount * kFieldsPerParameter;
}

std::optional<TParam> TParameterTableModel::ParamAt(int row, int parameter) const
{
    if (!curve_ || row < 0 || row >= rowCount())
        return std::nullopt;
    const TComponentParameters& parameters = curve_->setup.components[std::size_t(row)];
    switch (parameter) {
    case 0:
        return TParam::Im;
    case 1:
        return TParam::Tm;
    case 2:
        return TParam::E;
    // The fourth group depends on the model: it takes the first of b, Sigma, R and Alpha that the
    // component has, in that order. If there is none it gives nullopt, and the cells stay empty.
    case 3:
        if (parameters.Has(TParam::b))
            return TParam::b;
        if (parameters.Has(TParam::Sigma))
            return TParam::Sigma;
        if (parameters.Has(TParam::R))
            return TParam::R;
        if (parameters.Has(TParam::Alpha))
            return TParam::Alpha;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

const nlohmann::ordered_json* TParameterTableModel::ResultComponent(int row) const
{
    // The result belongs to the rows only while they are the fitted ones.
    if (!curve_ || !curve_->outcome)
        return nullptr;
    const nlohmann::ordered_json& components = curve_->outcome->json["components"];
    // A size mismatch means the current setup differs from the fitted one, so no result is shown
    // rather than pairing rows with the wrong entries.
    if (!components.is_array() || components.size() != curve_->setup.components.size())
        return nullptr;
    return &components[std::size_t(row)];
}

bool TParameterTableModel::AtBound(int row, TParam param) const
{
    const nlohmann::ordered_json* component = ResultComponent(row);
    if (!component || !component->contains("at_bound"))
        return false;
    // The outcome lists, for each component, the names of parameters that ended on a bound. A
    // match with the ToText name flags the cell, and non-string entries are ignored.
    for (const auto& name : (*component)["at_bound"])
        if (name.is_string() && name.get<std::string>() == ToText(param))
            return true;
    return false;
}

std::optional<double> TParameterTableModel::Number(int row, int parameter, TField field) const
{
    const std::optional<TParam> param = ParamAt(row, parameter);
    if (!param)
        return std::nullopt;
    const TParameter& p = curve_->setup.components[std::size_t(row)][*param];
    switch (field) {
    case TField::Value:
        return p.value;
    case TField::Lower:
        return p.lower;
    case TField::Upper:
        return p.upper;
    // The standard error is read from the fit result under the parameter's text plus "_err". No
    // result, no key, or a non-numeric entry leaves the cell empty.
    case TField::Error: {
        const nlohmann::ordered_json* component = ResultComponent(row);
        const std::string key = std::string(ToText(*param)) + "_err";
        if (!component || !component->contains(key) || !(*component)[key].is_number())
            return std::nullopt;
        return (*component)[key].get<double>();
    }
    }
    return std::nullopt;
}

QVariant TParameterTableModel::data(const QModelIndex& index, int role) const
{
    if (!curve_ || !index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    const TComponentParameters& parameters = curve_->setup.components[std::size_t(row)];
    if (index.column() == 0) {
        if (role == Qt::DisplayRole)
            return KineticsLabel(parameters.model);
        // Edit and user roles carry the model's text key rather than the label, and
        // TKineticsDelegate matches it against its combo items' data.
        if (role == Qt::EditRole || role == Qt::UserRole)
            return QString::fromUtf8(ToText(parameters.model));
        return {};
    }
    // With four fields per parameter, column 6 maps to parameter group (6-1)/4 = 1 and field
    // (6-1)%4 = 1.
    const int parameter = (index.column() - 1) / kFieldsPerParameter;
    const auto field = TField((index.column() - 1) % kFieldsPerParameter);
    const std::optional<TParam> param = ParamAt(row, parameter);
    if (!param)
        return {};
    const std::optional<double> number = Number(row, parameter, field);
    const bool fixed = parameters[*param].fixed;
    switch (role) {
    case Qt::DisplayRole:
        if (!number)
            return field == TField::Error ? QVariant() : QVariant();
        return field == TField::Error ? QStringLiteral("± ") + Shown(*number) : Shown(*number);
    case Qt::EditRole:
        // Edit text uses ShortestText, so the editor opens with the stored number rather than the
        // six-digit display.
        return number ? QString::fromStdString(core::ShortestText(*number)) : QString();
    case Qt::UserRole:
        return number ? QVariant(*number) : QVariant();
    case Qt::CheckStateRole:
        if (field == TField::Value)
            return fixed ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
        // An at-bound value is drawn in red on pink (see BackgroundRole below), and its tooltip
        // says it has no standard error. The error and bound columns are greyed.
        if (field == TField::Value && AtBound(row, *param))
            return QBrush(QColor(200, 0, 0));
        if (field == TField::Error || field == TField::Lower || field == TField::Upper)
            return QBrush(QColor(90, 90, 90));
        return {};
    case Qt::BackgroundRole:
        if (field == TField::Value && AtBound(row, *param))
            return QBrush(QColor(255, 225, 225));
        // Fixed values get a grey background unless the at-bound colouring applies, since that is
        // checked first.
        if (field == TField::Value && fixed)
            return QBrush(QColor(232, 232, 232));
        return {};
    case Qt::ToolTipRole:
        if (field == TField::Value && AtBound(row, *param))
            return QStringLiteral("境界に達しています（標準誤差なし）");
        if (field == TField::Value)
            return fixed ? QStringLiteral("固定（チェックを外すと自由）") : QStringLiteral("自由（チェックで固定）");
        if (field == TField::Lower || field == TField::Upper) {
            // The bound tooltip shows the effective bounds from BoundsOf, which also uses the
            // curve data and T0. An empty bound cell therefore still shows the range derived for
            // it.
            const TBounds bounds = BoundsOf(parameters[*param], *param, curve_->Data(), curve_->T0());
            return QStringLiteral("空欄は既定値: %1 〜 %2").arg(Shown(bounds.lower), Shown(bounds.upper));
        }
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TParameterTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return QString::number(section + 1);
    if (section == 0)
        return QStringLiteral("モデル");
    const int parameter = (section - 1) / kFieldsPerParameter;
    const int field = (section - 1) % kFieldsPerParameter;
    // Sections past the last group have no title.
    if (parameter >= kParameterCount)
        return {};
    const QString name = QString::fromUtf8(kParameterTitles[parameter]);
    // Value columns show the full title; other fields take its first word plus a suffix. For
    // example, "Tm [K]" becomes "Tm" plus " ±", giving "Tm ±".
    return field == 0 ? name : name.section(u' ', 0, 0) + QString::fromUtf8(kFieldTitles[field]);
}

Qt::ItemFlags TParameterTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Column 0 is always editable, through the combo box.
    if (index.column() == 0)
        return flags | Qt::ItemIsEditable;
    const int parameter = (index.column() - 1) / kFieldsPerParameter;
    const auto field = TField((index.column() - 1) % kFieldsPerParameter);
    const std::optional<TParam> param = ParamAt(index.row(), parameter);
    // Errors come from the fit result, so those cells are never editable, and cells without a
    // parameter are read-only too.
    if (!param || field == TField::Error)
        return flags;
    // Second order's b is its definition, not a parameter.
    if (curve_->setup.components[std::size_t(index.row())].SetByModel(*param))
        return flags;
    flags |= Qt::ItemIsEditable;
    // Only the value cell gets a check box, which toggles the parameter's fixed flag through
    // CheckStateRole.
    if (field == TField::Value)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool TParameterTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Going through flags() keeps setData in line with what the view allows. Error cells and
    // model-defined parameters are refused even when set from code.
    if (!curve_ || !editor_ || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int row = index.row();
    // Works on a copy of the setup because the borrowed curve is const. The change takes effect
    // only through editor_, which receives the whole edited model and a description.
    TFitModel model = curve_->setup;
    TComponentParameters& parameters = model.components[std::size_t(row)];
    const QString component = QString::number(row + 1);
    if (index.column() == 0) {
        const std::optional<TComponentModel> kind = FromText<TComponentModel>(value.toString().toStdString());
        // An unknown key, or the model already in use, is not an edit.
        if (!kind || *kind == parameters.model)
            return false;
        SetComponentModel(parameters, *kind);
        editor_(model, QStringLiteral("成分 %1 のモデル").arg(component));
        return true;
    }
    const int parameter = (index.column() - 1) / kFieldsPerParameter;
    const auto field = TField((index.column() - 1) % kFieldsPerParameter);
    const TParam param = *ParamAt(row, parameter);
    TParameter& p = parameters[param];
    const QString name = QString::fromStdString(ParameterLabel(param, std::size_t(row)));
    // Check-box toggles arrive with CheckStateRole and are handled before the EditRole filter
    // below, which would otherwise reject them.
    if (role == Qt::CheckStateRole && field == TField::Value) {
        p.fixed = value.toInt() == Qt::Checked;
        editor_(model, p.fixed ? QStringLiteral("%1 を固定").arg(name) : QStringLiteral("%1 を自由に").arg(name));
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    const QString text = value.toString().trimmed();
    std::optional<double> number;
    // Empty text is allowed only for bounds, where it clears the bound back to nullopt. An empty
    // value or unreadable text is refused with a message, and the setup stays unchanged.
    if (!text.isEmpty()) {
        number = ReadTyped(text);
        if (!number) {
            emit EditRefused(QStringLiteral("%1: 数値ではありません: %2").arg(name, text));
            return false;
        }
    } else if (field == TField::Value) {
        emit EditRefused(QStringLiteral("%1: 値を入力してください").arg(name));
        return false;
    }
    if (field == TField::Value)
        p.value = *number;
    else if (field == TField::Lower)
        p.lower = number;
    else
        p.upper = number;
    // The checks use effective bounds, so a typed bound is compared against the derived default of
    // the other side. For example, a lower bound of 5 with a derived upper bound of 3 is refused.
    const TBounds bounds = BoundsOf(p, param, curve_->Data(), curve_->T0());
    if (bounds.lower > bounds.upper) {
        emit EditRefused(
            QStringLiteral("%1: 下限 %2 が上限 %3 を超えています").arg(name, Shown(bounds.lower), Shown(bounds.upper)));
        return false;
    }
    // A typed value must lie inside the effective range, while bounds may move past the value as
    // handled below.
    if (field == TField::Value && (p.value < bounds.lower || p.value > bounds.upper)) {
        emit EditRefused(QStringLiteral("%1: %2 は範囲 %3 〜 %4 の外です")
                             .arg(name, Shown(p.value), Shown(bounds.lower), Shown(bounds.upper)));
        return false;
    }
    // A bound moved past the start value takes the value with it.
    if (field != TField::Value)
        p.value = std::clamp(p.value, bounds.lower, bounds.upper);
    editor_(model,
            QStringLiteral("%1 の%2").arg(name,
                                          field == TField::Value       ? QStringLiteral("値")
                                              : field == TField::Lower ? QStringLiteral("下限")
                                                                       : QStringLiteral("上限")));
    return true;
}

// Exports the table as delimited text with a fixed header: component and model, then six columns
// for each entry of kComponentParams (value, error, fixed, lower, upper, at-bound). Every row
// therefore has the same width whatever the model.
std::string TParameterTableModel::Text(char separator) const
{
    std::string out = "component" + std::string(1, separator) + "model";
    for (const TParam param : kComponentParams)
        for (const char* suffix : {"", "_err", "_fixed", "_lower", "_upper", "_at_bound"})
            out += separator + std::string(ToText(param)) + suffix;
    out += "\n";
    // Without a curve, only the header line is returned.
    if (!curve_)
        return out;
    for (int row = 0; row < rowCount(); ++row) {
        const TComponentParameters& parameters = curve_->setup.components[std::size_t(row)];
        out += std::to_string(row + 1) + separator + ToText(parameters.model);
        for (const TParam param : kComponentParams) {
            // Maps the parameter to its column group for Number; every parameter other than Im, Tm
            // and E goes to group 3.
            const int parameter = param == TParam::Im ? 0 : param == TParam::Tm ? 1 : param == TParam::E ? 2 : 3;
            // For a parameter the component lacks, all six cells stay empty.
            const bool has = parameters.Has(param);
            for (const TField field : {TField::Value, TField::Error}) {
                const std::optional<double> number = has ? Number(row, parameter, field) : std::nullopt;
                out += separator + (number ? core::ShortestText(*number) : std::string());
            }
            out += separator + (has ? std::string(parameters[param].fixed ? "1" : "0") : std::string());
            // Bounds are exported as the effective ones from BoundsOf, not the typed ones, which
            // may be empty.
            const TBounds bounds = BoundsOf(parameters[param], param, curve_->Data(), curve_->T0());
            out += separator + (has ? core::ShortestText(bounds.lower) : std::string());
            out += separator + (has ? core::ShortestText(bounds.upper) : std::string());
            out += separator + (has ? std::string(AtBound(row, param) ? "1" : "0") : std::string());
        }
        out += "\n";
    }
    return out;
}

// Each item shows the label and stores the model's text key, the same key that data() returns for
// EditRole.
QWidget* TKineticsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* box = new QComboBox(parent);
    for (const TComponentModel model : AllValues<TComponentModel>())
        box->addItem(KineticsLabel(model), QString::fromUtf8(ToText(model)));
    return box;
}

void TKineticsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    // findData gives -1 for an unknown key, and std::max then falls back to the first item.
    box->setCurrentIndex(std::max(0, box->findData(index.data(Qt::EditRole))));
}

void TKineticsDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    // Writes the key as EditRole; setData parses it with FromText and ignores a model that has not
    // changed.
    model->setData(index, box->currentData(), Qt::EditRole);
}

}  // namespace ui
