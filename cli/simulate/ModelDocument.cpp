/*
 * Reads a simulation model from a JSON document and checks it. Parsing tracks open objects to
 * refuse keys written twice, and reports syntax errors by line and column. Each object is then
 * wrapped in TEntry, which refuses unknown keys and reads required or defaulted numbers and
 * booleans, naming the object in messages the same way PathName does for duplicates. The model is
 * built section by section, checked by CheckModel, and finally required to contain a heat stage
 * that records.
 */
#include "ModelDocument.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Errors.h"
#include "fileio/FileRead.h"

namespace cli {

namespace {

// Objects keep the user's order, so that messages show a value as written.
using TJsonValue = nlohmann::ordered_json;

// The largest document read: 16 << 20 = 16,777,216 bytes (16 MiB).
constexpr std::size_t kMaxDocumentBytes = 16u << 20;

// The keys each object of the document may have, the one table of them.
const std::vector<std::string> kModelKeys = {"sample", "traps", "centres", "nc0", "nv0", "T0", "stages", "step"};
const std::vector<std::string> kSampleKeys = {"area", "thickness", "mobility", "field"};
const std::vector<std::string> kTrapKeys = {"N", "n0", "E", "nu", "A"};
const std::vector<std::string> kCentreKeys = {"M", "m0", "Ah", "B", "radiative"};
const std::vector<std::string> kIrradiateKeys = {"T", "rate", "time"};
const std::vector<std::string> kRelaxKeys = {"T", "time"};
const std::vector<std::string> kHeatKeys = {"to", "beta", "record"};
const std::vector<std::string> kCoolKeys = {"to"};
const std::vector<std::string> kStageKinds = {"irradiate", "relax", "heat", "cool"};

// Joins words with ", ", so {"T", "time"} gives "T, time" and an empty list gives "".
std::string Join(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : ", ") + word;
    return text;
}

// A value as the user wrote it, shortened for a message.
std::string Shown(const TJsonValue& value)
{
    // Compact dump. Invalid UTF-8 in strings is replaced instead of throwing while the error
    // message is being built.
    std::string text = value.dump(-1, ' ', false, TJsonValue::error_handler_t::replace);
    constexpr std::size_t kLongest = 40;
    if (text.size() > kLongest) {
        std::size_t end = kLongest;
        // Backs the cut off UTF-8 continuation bytes (10xxxxxx), so the 40-byte limit never splits
        // a multibyte character before the ellipsis.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;  // not inside a character
        text = text.substr(0, end) + "…";
    }
    return text;
}

// A name and the particle after it, with a space between where the name
// ends in a Latin letter or digit ("トラップ 2 の", "モデルの").
std::string Then(const std::string& name, const char* particle)
{
    // Only the name's last byte is tested. Any byte under 0x80 counts as Latin, so "トラップ 2" gets a
    // space ("トラップ 2 の") and "モデル" does not ("モデルの").
    const bool latin = !name.empty() && static_cast<unsigned char>(name.back()) < 0x80;
    return name + (latin ? " " : "") + particle;
}

// One object of the document and how messages name it ("トラップ 2"); the
// whole document's own keys are named alone ("step"), as the engine names
// them.
class TEntry {
public:
    TEntry(const TJsonValue& object, std::string name, const std::vector<std::string>& keys, bool top = false)
        : object_(object)
        , name_(std::move(name))
        , top_(top)
    {
        if (!object.is_object())
            throw core::ETscError(Then(name_, "はオブジェクト {…} にしてください（") + Shown(object) + "）");
        for (auto it = object.begin(); it != object.end(); ++it)
            if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
                throw core::ETscError(Then(name_, "に知らないキー \"") + it.key() + "\" があります（使えるのは " +
                                      Join(keys) + "）");
    }

    // Keys of the whole document are named bare, such as "step"; other keys are prefixed with the
    // object's name and the particle.
    std::string Of(const std::string& key) const { return top_ ? key : Then(name_, "の ") + key; }

    bool Has(const std::string& key) const { return object_.contains(key); }

    const TJsonValue& Required(const std::string& key) const
    {
        if (!Has(key))
            throw core::ETscError(Of(key) + " がありません");
        return object_.at(key);
    }

    // Required and must be a JSON number; integers are accepted and read as double.
    double Number(const std::string& key) const { return NumberValue(Required(key), key); }
    // Uses the fallback only when the key is absent; a key present with a non-number is still an
    // error.
    double Number(const std::string& key, double fallback) const
    {
        return Has(key) ? NumberValue(object_.at(key), key) : fallback;
    }
    // Absent gives the fallback. Only true or false is accepted, so 0 or "yes" is refused.
    bool Boolean(const std::string& key, bool fallback) const
    {
        if (!Has(key))
            return fallback;
        const TJsonValue& value = object_.at(key);
        if (!value.is_boolean())
            throw core::ETscError(Of(key) + " は true か false にしてください（" + Shown(value) + "）");
        return value.get<bool>();
    }
    const TJsonValue& Array(const std::string& key) const
    {
        const TJsonValue& value = Required(key);
        if (!value.is_array())
            throw core::ETscError(Of(key) + " は配列 […] にしてください（" + Shown(value) + "）");
        return value;
    }

private:
    double NumberValue(const TJsonValue& value, const std::string& key) const
    {
        if (!value.is_number())
            throw core::ETscError(Of(key) + " が数ではありません（" + Shown(value) + "）");
        return value.get<double>();
    }

    const TJsonValue& object_;
    std::string name_;
    bool top_ = false;
};

// Reads trap i, named by its 1-based position. N, E, nu and A are required, and n0 defaults to 0.
rates::TTrapLevel ReadTrap(const TJsonValue& value, std::size_t index)
{
    const TEntry entry(value, "トラップ " + std::to_string(index + 1), kTrapKeys);
    rates::TTrapLevel trap;
    trap.N = entry.Number("N");
    trap.n0 = entry.Number("n0", 0);
    trap.E = entry.Number("E");
    trap.Nu = entry.Number("nu");
    trap.A = entry.Number("A");
    return trap;
}

// A centre's M, Ah and B are required. m0 defaults to 0 and radiative defaults to true.
rates::TCentre ReadCentre(const TJsonValue& value, std::size_t index)
{
    const TEntry entry(value, "再結合中心 " + std::to_string(index + 1), kCentreKeys);
    rates::TCentre centre;
    centre.M = entry.Number("M");
    centre.m0 = entry.Number("m0", 0);
    centre.Ah = entry.Number("Ah");
    centre.B = entry.Number("B");
    centre.Radiative = entry.Boolean("radiative", true);
    return centre;
}

// A stage is an object with exactly one key, the kind, whose value holds that kind's fields. The
// name given to the stage's fields includes the kind, such as "段階 2 (heat)".
rates::TStage ReadStage(const TJsonValue& value, std::size_t index)
{
    const std::string name = "段階 " + std::to_string(index + 1);
    // The size test rules out both an empty object and two kinds in one stage before begin() is
    // dereferenced.
    if (!value.is_object() || value.size() != 1 ||
        std::find(kStageKinds.begin(), kStageKinds.end(), value.begin().key()) == kStageKinds.end())
        throw core::ETscError(name + " は {\"heat\": {…}} のように、" + Join(kStageKinds) +
                              " のどれか 1 つを持つオブジェクトにしてください（" + Shown(value) + "）");
    const std::string kind = value.begin().key();
    const TJsonValue& body = value.begin().value();
    const std::string entryName = name + " (" + kind + ")";
    if (kind == "irradiate") {
        const TEntry entry(body, entryName, kIrradiateKeys);
        return rates::TIrradiate{entry.Number("T"), entry.Number("rate"), entry.Number("time")};
    }
    if (kind == "relax") {
        const TEntry entry(body, entryName, kRelaxKeys);
        return rates::TRelax{entry.Number("T"), entry.Number("time")};
    }
    if (kind == "heat") {
        const TEntry entry(body, entryName, kHeatKeys);
        // record defaults to true, so a heat stage is recorded unless it says otherwise.
        return rates::THeat{entry.Number("to"), entry.Number("beta"), entry.Boolean("record", true)};
    }
    // By the test above the kind is in kStageKinds and none of the first three, so it is "cool".
    const TEntry entry(body, entryName, kCoolKeys);
    return rates::TCool{entry.Number("to")};
}

// How messages name the object at a path of keys and indices, as the
// readers above name it.
using TPathStep = std::variant<std::string, std::size_t>;

// Gives the name at a path the same way the readers name objects, so a duplicate-key message
// matches the other messages. The empty path is the model itself. traps[i], centres[i] and
// stages[i] use their 1-based names. Other paths are dotted with indices, such as ["stages", 0,
// "heat", "x"] giving "stages[0].heat.x".
std::string PathName(const std::vector<TPathStep>& path)
{
    // Each lambda returns null when the step is past the end or holds the other alternative, so
    // the tests below need no separate size checks.
    auto key = [&](std::size_t k) { return k < path.size() ? std::get_if<std::string>(&path[k]) : nullptr; };
    auto index = [&](std::size_t k) { return k < path.size() ? std::get_if<std::size_t>(&path[k]) : nullptr; };
    if (path.empty())
        return "モデル";
    const std::string* top = key(0);
    if (top && *top == "traps" && index(1) && path.size() == 2)
        return "トラップ " + std::to_string(*index(1) + 1);
    if (top && *top == "centres" && index(1) && path.size() == 2)
        return "再結合中心 " + std::to_string(*index(1) + 1);
    if (top && *top == "stages" && index(1) && path.size() <= 3) {
        const std::string name = "段階 " + std::to_string(*index(1) + 1);
        // Only a key under a stage adds its kind, such as "段階 2 (heat)"; anything deeper falls
        // through to the dotted form.
        return path.size() == 3 && key(2) ? name + " (" + *key(2) + ")" : name;
    }
    std::string name;
    for (const TPathStep& step : path)
        name += std::holds_alternative<std::string>(step) ? (name.empty() ? "" : ".") + std::get<std::string>(step)
                                                          : "[" + std::to_string(std::get<std::size_t>(step)) + "]";
    return name;
}

// Follows the parser through the document to refuse a key written twice in
// one object (JSON readers keep the last silently; here it is a mistake).
class TDuplicateKeys {
public:
    bool operator()(int, TJsonValue::parse_event_t event, TJsonValue& parsed)
    {
        using E = TJsonValue::parse_event_t;
        switch (event) {
        case E::object_start:
        case E::array_start:
            // Counted before the new frame is pushed, so the new container counts as an element of
            // the enclosing array.
            CountElement();
            frames_.emplace_back();
            frames_.back().array = event == E::array_start;
            break;
        case E::object_end:
        case E::array_end:
            frames_.pop_back();
            break;
        case E::key: {
            TFrame& frame = frames_.back();
            // For a key event the parsed value holds the key's text.
            const std::string key = parsed.get<std::string>();
            if (!frame.keys.insert(key).second)
                throw core::ETscError(Then(PathName(Path()), "にキー \"") + key + "\" が 2 回書かれています");
            frame.key = key;
            break;
        }
        case E::value:
            CountElement();
            break;
        }
        return true;
    }

private:
    struct TFrame {
        bool array = false;
        // Incremented as each element starts, so count - 1 is the index of the element being read.
        std::size_t count = 0;  // elements so far, in an array
        std::string key;        // the present key, in an object
        std::set<std::string> keys;
    };

    void CountElement()
    {
        if (!frames_.empty() && frames_.back().array)
            ++frames_.back().count;
    }

    // Where the innermost open object is.
    std::vector<TPathStep> Path() const
    {
        std::vector<TPathStep> path;
        // Stops before the last frame, the object holding the duplicate, so the path leads to that
        // object. An enclosing array contributes its current element's index, and an enclosing
        // object its current key.
        for (std::size_t k = 0; k + 1 < frames_.size(); ++k) {
            const TFrame& frame = frames_[k];
            if (frame.array)
                path.emplace_back(frame.count - 1);
            else
                path.emplace_back(frame.key);
        }
        return path;
    }

    std::vector<TFrame> frames_;
};

std::pair<std::size_t, std::size_t> LineAndColumn(std::string_view text, std::size_t byte)
{
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t k = 0; k + 1 < byte && k < text.size(); ++k) {
        if (text[k] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return {line, column};
}

TJsonValue ParseJson(std::string_view text, const std::string& name)
{
    try {
        TDuplicateKeys duplicates;
        // The callback object is passed by reference so its frames persist across every parse
        // event.
        return TJsonValue::parse(text.begin(), text.end(), std::ref(duplicates));
    } catch (const TJsonValue::parse_error& error) {
        const auto [line, column] = LineAndColumn(text, error.byte);
        // nlohmann's own words follow its "…, column N: ".
        std::string detail = error.what();
        const std::size_t colon = detail.find(": ");
        // Keeps only the text after the first ": ", so the message shows this code's line and
        // column and not the byte count.
        detail = colon == std::string::npos ? detail : detail.substr(colon + 2);
        throw core::ETscError(name + " の " + std::to_string(line) + " 行 " + std::to_string(column) +
                              " 文字目が JSON として読めません: " + detail);
    } catch (const TJsonValue::out_of_range& error) {
        // The only range error of parsing: a number beyond the double range.
        std::string detail = error.what();
        const std::size_t quote = detail.find('\'');
        // Keeps the message from its first quote, where the out-of-range number is quoted; without
        // a quote the whole message stays.
        detail = quote == std::string::npos ? detail : detail.substr(quote);
        throw core::ETscError(name + " の数 " + detail + " は倍精度の数の範囲を超えています");
    }
}

}  // namespace

// Builds the model in a fixed order: sample, traps, centres, nc0 and nv0, T0, stages, step. The
// first fault met is the one reported. Empty traps, centres or stages arrays pass here and are
// left to CheckModel.
rates::TModel ParseModelDocument(std::string_view text, const std::string& name)
{
    const TJsonValue document = ParseJson(text, name);
    const TEntry top(document, "モデル", kModelKeys, true);
    rates::TModel model;

    const TEntry sample(top.Required("sample"), "sample", kSampleKeys);
    model.Sample.AreaM2 = sample.Number("area");
    model.Sample.ThicknessCm = sample.Number("thickness");
    model.Sample.MobilityCm2PerVS = sample.Number("mobility");
    model.Sample.FieldVPerCm = sample.Number("field");

    const TJsonValue& traps = top.Array("traps");
    for (std::size_t i = 0; i < traps.size(); ++i)
        model.Traps.push_back(ReadTrap(traps[i], i));
    const TJsonValue& centres = top.Array("centres");
    for (std::size_t j = 0; j < centres.size(); ++j)
        model.Centres.push_back(ReadCentre(centres[j], j));
    model.Nc0 = top.Number("nc0", 0);
    model.Nv0 = top.Number("nv0", 0);
    // T0 is set only when given; otherwise the model keeps its own default.
    if (top.Has("T0"))
        model.T0K = top.Number("T0");
    const TJsonValue& stages = top.Array("stages");
    for (std::size_t s = 0; s < stages.size(); ++s)
        model.Stages.push_back(ReadStage(stages[s], s));
    model.StepK = top.Number("step", 1);

    // General model checks come first. The stage tests follow because the output is recorded only
    // during heat stages: no heat stage at all, or one where every heat has record false, is
    // refused.
    rates::CheckModel(model);
    const bool heats = std::any_of(model.Stages.begin(), model.Stages.end(),
                                   [](const rates::TStage& s) { return std::holds_alternative<rates::THeat>(s); });
    const bool records = std::any_of(model.Stages.begin(), model.Stages.end(), [](const rates::TStage& s) {
        const auto* heat = std::get_if<rates::THeat>(&s);
        return heat != nullptr && heat->Record;
    });
    if (!heats)
        throw core::ETscError("加熱の段階 (heat) がありません: 出力は加熱の段階で記録されます");
    if (!records)
        throw core::ETscError("記録する加熱の段階がありません: どの heat も record が false です");
    return model;
}

rates::TModel ReadModelDocument(const std::string& path)
{
    // Reading is bounded by size before parsing, so an oversized file fails without being loaded,
    // and the path names the document in messages.
    const fileio::TFileBytes bytes = fileio::ReadFileBounded(path, kMaxDocumentBytes);
    return ParseModelDocument(bytes.View(), path);
}

}  // namespace cli
