/*
 * Turns a TAnalyzeReport into either JSON or a plain-text table. Each file's analysis (peaks with
 * their shapes, initial rise, Bucci, charge) goes through one helper per method on each side. The
 * heating-rate result covering all files is added once. With exactly one file, the JSON is that
 * file's object with heating_rate inside it; otherwise it is a "files" array with heating_rate
 * beside it. Absent or non-applied values become null in JSON and "-" or the method's reason in
 * the table.
 */
#include "Report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <vector>

#include "cli/common/Json.h"

namespace cli {

namespace {

using json = TJson;

// An empty reason means there is nothing to explain, so it is written as null rather than "".
json Reason(const std::string& reason)
{
    return reason.empty() ? json(nullptr) : json(reason);
}

// The table's numbers: significant digits, "." whatever the locale, "-" for
// a value that is missing.
std::string Number(double value, int digits = 6)
{
    // NaN and infinities print as "-". Finite values use to_chars, which keeps "." in any locale.
    // For example, 0.000123456789 with 6 digits gives "0.000123457", and 1e302 gives "1e+302".
    if (!std::isfinite(value))
        return "-";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return std::string(buffer, result.ptr);
}

// An empty optional prints "-", the same as a non-finite value.
std::string Number(const std::optional<double>& value, int digits = 6)
{
    return value ? Number(*value, digits) : "-";
}

// Pads on the left only, so the text is right-aligned. Text wider than the width comes back whole,
// never cut. For example, "Tm [K]" at width 10 gets 4 leading spaces.
std::string Padded(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// --- JSON ---------------------------------------------------------------------

json PeaksJson(const analysis::TCurveAnalysis& a)
{
    json peaks = json::array();
    // a.shapes[i] is read for each peak, so shapes must have at least as many entries as
    // search.peaks.
    for (std::size_t i = 0; i < a.search.peaks.size(); ++i) {
        const analysis::TPeak& p = a.search.peaks[i];
        const analysis::TPeakShape& shape = a.shapes[i];
        peaks.push_back({
            {"Tm", JsonNumber(p.Tm)},
            {"Im", JsonNumber(p.Im)},
            {"T1", JsonNumber(p.T1)},
            {"T2", JsonNumber(p.T2)},
            {"tau", JsonNumber(p.Tau())},
            {"delta", JsonNumber(p.Delta())},
            {"omega", JsonNumber(p.Omega())},
            {"mu_g", JsonNumber(p.MuG())},
            {"E_tau", JsonNumber(shape.generalOrder.tau)},
            {"E_delta", JsonNumber(shape.generalOrder.delta)},
            {"E_omega", JsonNumber(shape.generalOrder.omega)},
            {"order", JsonNumber(shape.order)},
            {"reason", Reason(shape.reason)},
        });
    }
    return peaks;
}

json InitialRiseJson(const analysis::TInitialRise& r)
{
    // When the method was not applied, every number is null but the reason is still given. The
    // Bucci and heating-rate helpers follow the same pattern.
    const bool ok = r.Applied();
    return {
        {"E", ok ? JsonNumber(r.E) : nullptr},           {"E_err", ok ? JsonNumber(r.E_err) : nullptr},
        {"T_from", ok ? JsonNumber(r.T_from) : nullptr}, {"T_to", ok ? JsonNumber(r.T_to) : nullptr},
        {"points", ok ? json(r.points) : json(nullptr)}, {"reason", Reason(r.reason)},
    };
}

json BucciJson(const analysis::TBucci& b)
{
    const bool ok = b.Applied();
    std::string reason = b.reason;
    // An applied fit without nu gets a fixed reason about the heating rate, so the null nu is
    // explained. The table gives the same note.
    if (ok && !b.nu)
        reason = "頻度因子には昇温速度が必要です";
    return {
        {"E", ok ? JsonNumber(b.E) : nullptr},
        {"E_err", ok ? JsonNumber(b.E_err) : nullptr},
        {"nu", ok ? JsonNumber(b.nu) : nullptr},
        {"reason", Reason(reason)},
    };
}

json HeatingRateJson(const analysis::THeatingRate& h)
{
    const bool ok = h.Applied();
    // The points are listed even when the fit was not applied, so the rates and Tm values that
    // were tried stay visible.
    json points = json::array();
    for (const analysis::THeatingRatePoint& p : h.points)
        points.push_back({{"beta", JsonNumber(p.betaKPerMin)}, {"Tm", JsonNumber(p.Tm)}});
    return {
        {"E", ok ? JsonNumber(h.E) : nullptr},
        {"E_err", ok ? JsonNumber(h.E_err) : nullptr},
        {"nu", ok ? JsonNumber(h.nu) : nullptr},
        {"points", points},
        {"reason", Reason(h.reason)},
    };
}

json ChargeJson(const analysis::TCharge& c)
{
    // Charge has no Applied check: Q and Nt are passed to JsonNumber as they are, with the reason
    // beside them.
    return {
        {"Q", JsonNumber(c.Q)},
        {"Nt", JsonNumber(c.Nt)},
        {"reason", Reason(c.reason)},
    };
}

// One file's results; the heating rate's among them (in the order the keys
// are documented) when it is the only file.
json FileJson(const TFileAnalysis& f, const analysis::THeatingRate* heatingRate)
{
    json j = json::object();
    // A null heatingRate marks the multi-file case, where file and beta are needed to tell the
    // entries apart.
    if (!heatingRate) {
        j["file"] = f.file;
        j["beta"] = JsonNumber(f.betaKPerMin);
    }
    j["peaks"] = PeaksJson(f.analysis);
    j["initial_rise"] = InitialRiseJson(f.analysis.initialRise);
    j["bucci"] = BucciJson(f.analysis.bucci);
    if (heatingRate)
        j["heating_rate"] = HeatingRateJson(*heatingRate);
    j["charge"] = ChargeJson(f.analysis.charge);
    j["warnings"] = f.warnings;
    return j;
}

// --- The table ----------------------------------------------------------------

struct TColumn {
    const char* title;
    std::size_t width;
};

// Minimum column widths. The untitled first column holds the 1-based peak number.
const TColumn kPeakColumns[] = {
    {"", 3},     {"Tm [K]", 10},     {"Im [A]", 12},       {"tau [K]", 9},       {"delta [K]", 10}, {"omega [K]", 10},
    {"mu_g", 7}, {"E_tau [eV]", 11}, {"E_delta [eV]", 13}, {"E_omega [eV]", 13}, {"order", 6},
};

std::string PeakTable(const analysis::TCurveAnalysis& a)
{
    // With no peaks, only a single line with the search's reason is returned: no table and no
    // notes.
    if (a.search.peaks.empty())
        return "Peaks: none (" + a.search.reason + ")\n";
    constexpr std::size_t kColumns = std::size(kPeakColumns);
    std::vector<std::array<std::string, kColumns>> rows;
    std::string notes;
    for (std::size_t i = 0; i < a.search.peaks.size(); ++i) {
        const analysis::TPeak& p = a.search.peaks[i];
        const analysis::TPeakShape& s = a.shapes[i];
        // A shoulder gets an "s" after its number, e.g. "2s". Each column uses its own
        // significant-digit count.
        rows.push_back({
            std::to_string(i + 1) + (p.shoulder ? "s" : ""),
            Number(p.Tm, 7),
            Number(p.Im, 5),
            Number(p.Tau(), 4),
            Number(p.Delta(), 4),
            Number(p.Omega(), 4),
            Number(p.MuG(), 3),
            Number(s.generalOrder.tau, 4),
            Number(s.generalOrder.delta, 4),
            Number(s.generalOrder.omega, 4),
            Number(s.order, 3),
        });
        // Shape reasons are gathered under the table, keyed by the same 1-based number as the
        // rows.
        if (!s.reason.empty())
            notes += "  " + std::to_string(i + 1) + ": " + s.reason + "\n";
    }
    // Each column as wide as its usual width, or wider where a cell needs it
    // (1e+302 has more characters than a width was made for): cells are
    // right-aligned and at least one space apart, never run together.
    std::size_t widths[kColumns];
    for (std::size_t c = 0; c < kColumns; ++c) {
        widths[c] = kPeakColumns[c].width;
        for (const auto& cells : rows)
            widths[c] = std::max(widths[c], cells[c].size() + (c == 0 ? 0 : 1));
    }
    std::string text = "Peaks (E from Chen's peak shape, general-order constants; order from mu_g)\n";
    for (std::size_t c = 0; c < kColumns; ++c)
        text += Padded(kPeakColumns[c].title, widths[c]);
    text += "\n";
    for (const auto& cells : rows) {
        for (std::size_t c = 0; c < kColumns; ++c)
            text += Padded(cells[c], widths[c]);
        text += "\n";
    }
    return text + notes;
}

std::string PlusMinus(double value, const std::optional<double>& error, int digits = 5)
{
    // The error is kept to 2 significant digits: 0.8123 with error 0.0123 gives "0.8123 ± 0.012".
    return Number(value, digits) + (error ? " ± " + Number(*error, 2) : "");
}

std::string MethodLines(const analysis::TCurveAnalysis& a)
{
    std::string text;
    const analysis::TInitialRise& r = a.initialRise;
    text += "Initial rise   ";
    if (r.Applied())
        text += "E = " + PlusMinus(r.E, r.E_err) + " eV (" + Number(r.T_from) + " to " + Number(r.T_to) + " K, " +
            std::to_string(r.points) + " points)\n";
    else
        text += r.reason + "\n";
    const analysis::TBucci& b = a.bucci;
    text += "Bucci          ";
    if (b.Applied()) {
        text += "E = " + PlusMinus(b.E, b.E_err) + " eV";
        // nu is printed only when the fit produced it, with 4 digits for the value.
        text += b.nu ? ", nu = " + PlusMinus(*b.nu, b.nu_err, 4) + " 1/s\n" : " (nu needs the heating rate)\n";
    } else {
        text += b.reason + "\n";
    }
    const analysis::TCharge& c = a.charge;
    text += "Charge         ";
    if (c.Q)
        text += "Q = " + Number(*c.Q, 5) + " C";
    if (c.Nt)
        text += ", Nt = " + Number(*c.Nt, 5) + " 1/cm^2";
    // The reason is put in parentheses only after a printed Q; without Q it stands on its own.
    if (!c.reason.empty())
        text += std::string(c.Q ? " (" : "") + c.reason + (c.Q ? ")" : "");
    return text + "\n";
}

std::string HeatingRateLine(const analysis::THeatingRate& h)
{
    std::string text = "Heating rate   ";
    // A method that was not applied shows only its reason.
    if (!h.Applied())
        return text + h.reason + "\n";
    return text + "E = " + PlusMinus(h.E, h.E_err) + " eV, nu = " + PlusMinus(h.nu, h.nu_err, 4) + " 1/s (" +
        std::to_string(h.points.size()) + " curves)\n";
}

}  // namespace

TJson ReportJson(const TAnalyzeReport& report)
{
    // A single file's object becomes the whole document, with no "files" wrapper.
    if (report.files.size() == 1)
        return FileJson(report.files.front(), &report.heatingRate);
    json files = json::array();
    for (const TFileAnalysis& f : report.files)
        files.push_back(FileJson(f, nullptr));
    return {{"files", files}, {"heating_rate", HeatingRateJson(report.heatingRate)}};
}

std::string ReportTable(const TAnalyzeReport& report)
{
    std::string text;
    for (const TFileAnalysis& f : report.files) {
        // A blank line separates consecutive files.
        if (!text.empty())
            text += "\n";
        // beta shows where it came from in parentheses, or "not given" when absent; area is shown
        // the same way.
        text += f.file + ": beta " +
            (f.betaKPerMin ? Number(*f.betaKPerMin) + " K/min (" + f.betaSource + ")" : "not given") + ", area " +
            (f.area ? Number(*f.area) + " m^2" : "not given") + "\n";
        text += PeakTable(f.analysis);
        text += MethodLines(f.analysis);
    }
    // The table gives the heating-rate line only for more than one file; the JSON includes
    // heating_rate in both cases.
    if (report.files.size() > 1)
        text += "\n" + HeatingRateLine(report.heatingRate);
    return text;
}

}  // namespace cli
