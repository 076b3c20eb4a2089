#include "ui/analysis/SessionFile.h"

#include <cmath>
#include <optional>

#include "fileio/FileRead.h"
#include "fitting/FitJson.h"

namespace ui {

using json = nlohmann::ordered_json;
using namespace fitting;

namespace {

// Both must match exactly on reading; ParseSession rejects any other format text or version.
constexpr const char* kFormat = "tscsim-analysis-session";
constexpr int kVersion = 1;
// Far more than any session needs; a larger file is no session.
constexpr std::size_t kMaxSessionBytes = std::size_t(1) << 28;

// An absent optional becomes JSON null, which OptionalNumber turns back into nullopt on reading.
json Optional(const std::optional<double>& value)
{
    return value ? json(*value) : json(nullptr);
}

// These are the same four keys that TReader::Parameter reads back, where only "value" is required.
json ParameterJson(const TParameter& p)
{
    json object;
    object["value"] = p.value;
    object["fixed"] = p.fixed;
    object["lower"] = Optional(p.lower);
    object["upper"] = Optional(p.upper);
    return object;
}

json CurveJson(const TAnalysisCurve& curve)
{
    json object;
    object["name"] = curve.name;
    object["file"] = curve.path.empty() ? json(nullptr) : json(curve.path);
    if (curve.path.empty()) {
        object["T"] = curve.T;
        object["I"] = curve.I;
    }
    object["beta"] = Optional(curve.betaKPerMin);
    object["area"] = Optional(curve.area);
    // The key "Beta" carries BetaKPerMin. ReadCurve reads the same seven keys and requires all of
    // them when the object is present.
    if (curve.legacy) {
        const model::TTscInputTexts& t = *curve.legacy;
        object["legacy_inputs"] = {{"Et", t.Et}, {"Vt", t.Vt},     {"Nt", t.Nt},
                                   {"T0", t.T0}, {"Tend", t.Tend}, {"Beta", t.BetaKPerMin},
                                   {"S", t.S}};
    }
    object["weights"] = ToText(curve.weighting);
    json components = json::array();
    for (const TComponentParameters& parameters : curve.setup.components) {
        json c;
        c["model"] = ToText(parameters.model);
        // Only parameters the model has are written, including ones fixed by SetByModel. ReadCurve
        // skips those and keeps the values that SetComponentModel sets.
        for (const TParam param : kComponentParams)
            if (parameters.Has(param))
                c[ToText(param)] = ParameterJson(parameters[param]);
        components.push_back(c);
    }
    object["components"] = components;
    json background;
    background["model"] = ToText(curve.setup.background.kind);
    for (const TParam param : kBackgroundParams)
        if (curve.setup.background.Has(param))
            background[ToText(param)] = ParameterJson(curve.setup.background[param]);
    object["background"] = background;
    // The fit result is stored as the outcome's JSON as it is, and OutcomeFromJson rebuilds it on
    // reading.
    object["result"] = curve.outcome ? curve.outcome->json : json(nullptr);
    return object;
}

// --- Reading ---------------------------------------------------------------

class TReader {
public:
    explicit TReader(std::string where)
        : where_(std::move(where))
    {
    }

    // Every failure throws ESessionFile prefixed with where_, such as a curve reader's number, so
    // the message points to the curve being read.
    [[noreturn]] void Fail(const std::string& what) const { throw ESessionFile(where_ + ": " + what); }

    // A kind of fitting/Types.h by its text.
    template <typename E>
    E Kind(const std::string& text) const
    {
        // Unknown text fails with the message UnknownTextMessage builds for that type.
        const std::optional<E> value = FromText<E>(text);
        if (!value)
            Fail(UnknownTextMessage<E>(text));
        return *value;
    }

    const json& Member(const json& object, const char* key) const
    {
        // A value that is not an object counts as missing the key.
        if (!object.is_object() || !object.contains(key))
            Fail(std::string("\"") + key + "\" がありません");
        return object[key];
    }
    double Number(const json& value, const char* key) const
    {
        // Rejects non-numbers and non-finite values; the key only names the field in the message.
        if (!value.is_number() || !std::isfinite(value.get<double>()))
            Fail(std::string("\"") + key + "\" が数値ではありません");
        return value.get<double>();
    }
    std::optional<double> OptionalNumber(const json& object, const char* key) const
    {
        // Absent and null both mean unset, but a present value that is not a finite number still
        // fails.
        if (!object.contains(key) || object[key].is_null())
            return std::nullopt;
        return Number(object[key], key);
    }
    std::string Text(const json& value, const char* key) const
    {
        if (!value.is_string())
            Fail(std::string("\"") + key + "\" が文字列ではありません");
        return value.get<std::string>();
    }
    TParameter Parameter(const json& object, const char* key) const
    {
        const json& p = Member(object, key);
        TParameter parameter;
        parameter.value = Number(Member(p, "value"), key);
        // "fixed" defaults to false when it is absent.
        parameter.fixed = p.value("fixed", false);
        parameter.lower = OptionalNumber(p, "lower");
        parameter.upper = OptionalNumber(p, "upper");
        return parameter;
    }
    std::vector<double> Numbers(const json& object, const char* key) const
    {
        const json& values = Member(object, key);
        if (!values.is_array())
            Fail(std::string("\"") + key + "\" が数値の列ではありません");
        std::vector<double> out;
        out.reserve(values.size());
        // Each element must be a finite number, and the first bad one fails the whole list.
        for (const json& value : values)
            out.push_back(Number(value, key));
        return out;
    }

private:
    std::string where_;
};

bool IsAbsolute(const std::string& path)
{
    // Only a leading '/' counts as absolute; every other path is joined to the session folder.
    return !path.empty() && path[0] == '/';
}

TAnalysisCurve ReadCurve(const json& object, const std::string& folder, const TReader& r)
{
    TAnalysisCurve curve;
    const json& file = r.Member(object, "file");
    if (file.is_null()) {
        curve.T = r.Numbers(object, "T");
        curve.I = r.Numbers(object, "I");
        if (curve.T.size() != curve.I.size() || curve.T.size() < 5)
            r.Fail("曲線の点が正しくありません");
        curve.name = object.contains("name") ? r.Text(object["name"], "name") : std::string("曲線");
    } else {
        std::string path = r.Text(file, "file");
        if (!IsAbsolute(path) && !folder.empty())
            path = folder + "/" + path;
        // LoadCurveFile replaces the whole curve, so every setting below is read after it.
        curve = LoadCurveFile(path);
    }
    curve.betaKPerMin = r.OptionalNumber(object, "beta");
    curve.area = r.OptionalNumber(object, "area");
    // A "legacy_inputs" value that is not an object is ignored, but an object must carry all seven
    // texts.
    if (object.contains("legacy_inputs") && object["legacy_inputs"].is_object()) {
        const json& t = object["legacy_inputs"];
        model::TTscInputTexts texts;
        texts.Et = r.Text(r.Member(t, "Et"), "Et");
        texts.Vt = r.Text(r.Member(t, "Vt"), "Vt");
        texts.Nt = r.Text(r.Member(t, "Nt"), "Nt");
        texts.T0 = r.Text(r.Member(t, "T0"), "T0");
        texts.Tend = r.Text(r.Member(t, "Tend"), "Tend");
        texts.BetaKPerMin = r.Text(r.Member(t, "Beta"), "Beta");
        texts.S = r.Text(r.Member(t, "S"), "S");
        curve.legacy = texts;
    }
    if (object.contains("weights"))
        curve.weighting = r.Kind<TWeighting>(r.Text(object["weights"], "weights"));

    const json& components = r.Member(object, "components");
    // More than kMaxComponents entries fails the whole session.
    if (!components.is_array() || components.size() > kMaxComponents)
        r.Fail("\"components\" が正しくありません");
    for (const json& c : components) {
        TComponentParameters parameters;
        // SetComponentModel decides which parameters exist. Only those not defined by the model
        // are read, and each of them must be present.
        SetComponentModel(parameters, r.Kind<TComponentModel>(r.Text(r.Member(c, "model"), "model")));
        for (const TParam param : kComponentParams)
            if (parameters.Has(param) && !parameters.SetByModel(param))
                parameters[param] = r.Parameter(c, ToText(param));
        curve.setup.components.push_back(parameters);
    }
    if (object.contains("background") && object["background"].is_object()) {
        const json& b = object["background"];
        curve.setup.background.kind = r.Kind<kinetics::TBackgroundKind>(r.Text(r.Member(b, "model"), "model"));
        for (const TParam param : kBackgroundParams)
            if (curve.setup.background.Has(param))
                curve.setup.background[param] = r.Parameter(b, ToText(param));
    }
    // The result is read last because OutcomeFromJson takes the finished curve. Its ETscError is
    // rethrown as a session error with this curve's location.
    if (object.contains("result") && !object["result"].is_null()) {
        try {
            curve.outcome = OutcomeFromJson(object["result"], curve);
        } catch (const core::ETscError& error) {
            r.Fail(error.what());
        }
    }
    return curve;
}

}  // namespace

std::string SessionJson(const TSession& session)
{
    json document;
    document["format"] = kFormat;
    document["version"] = kVersion;
    document["current"] = session.current;
    document["starts"] = session.starts;
    json curves = json::array();
    for (const TAnalysisCurve& curve : session.curves)
        curves.push_back(CurveJson(curve));
    document["curves"] = curves;
    // Output is indented by two spaces, and the replace handler substitutes invalid UTF-8 in
    // strings instead of throwing.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

TSession ParseSession(const std::string& text, const std::string& folder)
{
    const TReader r("セッション");
    // Parsing without exceptions yields a discarded value on malformed JSON, which is turned into
    // a session error.
    json document = json::parse(text, nullptr, false);
    if (document.is_discarded())
        r.Fail("JSON として読めません");
    if (!document.is_object() || document.value("format", "") != kFormat)
        r.Fail("tscsim 解析のセッションではありません");
    // The version must be an integer equal to kVersion, and a missing version also fails.
    if (!document["version"].is_number_integer() || document["version"].get<int>() != kVersion)
        r.Fail("この版では読めないセッションです");
    TSession session;
    const json& curves = r.Member(document, "curves");
    if (!curves.is_array())
        r.Fail("\"curves\" が曲線の列ではありません");
    for (std::size_t i = 0; i < curves.size(); ++i) {
        // Each curve gets its own reader, counted from 1, so its errors name it.
        const TReader curveReader("セッションの曲線 " + std::to_string(i + 1));
        session.curves.push_back(ReadCurve(curves[i], folder, curveReader));
    }
    const int current = document.value("current", 0);
    // An out-of-range index is clamped: 7 with three curves becomes 2, and with no curves the
    // index is -1.
    session.current = session.curves.empty() ? -1 : std::clamp(current, 0, int(session.curves.size()) - 1);
    const double starts =
        document.contains("starts") ? r.Number(document["starts"], "starts") : double(fitting::kDefaultStarts);
    // A missing starts value uses kDefaultStarts. Values outside 1 to 10000 fail, and a fraction
    // is truncated, so 2.7 becomes 2.
    if (!(starts >= 1 && starts <= 10000))
        r.Fail("\"starts\" が正しくありません");
    session.starts = std::size_t(starts);
    return session;
}

TSession ReadSessionFile(const std::string& path)
{
    const fileio::TFileBytes bytes = fileio::ReadFileBounded(path, kMaxSessionBytes);
    const std::size_t slash = path.find_last_of('/');
    // Relative curve paths resolve against the session's folder: "/data/run.json" gives "/data",
    // and a bare file name gives ".".
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    try {
        return ParseSession(std::string(bytes.View()), folder);
    } catch (const ESessionFile& error) {
        throw ESessionFile(path + " の" + error.what());
    }
}

}  // namespace ui
