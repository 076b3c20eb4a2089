#include "fileio/MeasuredCurve.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <system_error>

#include "FieldParsing.h"
#include "core/Errors.h"
#include "fileio/TextDecoding.h"

namespace fileio {

using namespace detail;

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::vector<std::string> SplitNames(std::string_view header, char separator)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(header.find(separator, start), header.size());
        names.emplace_back(Trimmed(header.substr(start, end - start)));
        if (end >= header.size())
            return names;
        start = end + 1;
    }
}

// The names of a header line, one per column; empty when the line does not
// split into `columns` names.
std::vector<std::string> HeaderNames(std::string_view header, TLayout layout, std::size_t columns)
{
    std::vector<std::vector<std::string>> candidates;
    if (layout.separator != ' ') {
        candidates.push_back(SplitNames(header, layout.separator));
    } else if (header.find('\t') != std::string_view::npos) {
        candidates.push_back(SplitNames(header, '\t'));
    } else {
        // "T [K]  I [A]": names may hold single spaces when two or more
        // stand between them; else every space separates.
        std::string wide;
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (header.compare(i, 2, "  ") == 0) {
                while (i + 1 < header.size() && header[i + 1] == ' ')
                    ++i;
                wide += '\t';
            } else {
                wide += header[i];
            }
        }
        candidates.push_back(SplitNames(wide, '\t'));
        std::vector<std::string> single = SplitNames(header, ' ');
        single.erase(std::remove(single.begin(), single.end(), std::string()), single.end());
        candidates.push_back(std::move(single));
    }
    for (std::vector<std::string>& names : candidates) {
        if (names.size() == columns)
            return std::move(names);
    }
    return {};
}

// Whether a text that begins with `start` (its first four bytes, or all of
// a shorter text) has no byte-order mark of UTF-16 or UTF-32.
bool HasNoWideMark(std::string_view start)
{
    using namespace std::string_view_literals;
    return start.substr(0, 2) != "\xFF\xFE"sv && start.substr(0, 2) != "\xFE\xFF"sv &&
        start.substr(0, 4) != "\0\0\xFE\xFF"sv;
}

std::string Quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

class TCurveParser {
public:
    TCurveParser(const std::string& name, const TCurveReadOptions& options)
        : name_(name)
        , options_(options)
    {
        const int columns[] = {options.temperatureColumn, options.currentColumn, options.timeColumn,
                               options.sigmaColumn};
        if (options.temperatureColumn < 1 || options.currentColumn < 1 || options.timeColumn < 0 ||
            options.sigmaColumn < 0)
            throw core::ETscError("列の番号は 1 から数えます");
        for (std::size_t i = 0; i < 4; ++i) {
            for (std::size_t j = i + 1; j < 4; ++j) {
                if (columns[i] > 0 && columns[i] == columns[j])
                    throw core::ETscError("列 " + std::to_string(columns[i]) + " が二つの用途に指定されています");
            }
        }
        needed_ = std::size_t(*std::max_element(std::begin(columns), std::end(columns)));
    }

    // Room for `points` points: only what is filled is ever touched.
    void Reserve(std::size_t points)
    {
        curve_.T.reserve(points);
        curve_.I.reserve(points);
        curve_.lines.reserve(points);
        if (options_.timeColumn > 0)
            curve_.t.reserve(points);
        if (options_.sigmaColumn > 0)
            curve_.sigma.reserve(points);
    }

    // The next piece of the text, ending with a line break (or the text's
    // end): a CR LF is never split between two pieces.
    void Feed(std::string_view text)
    {
        if (number_ == 0 && text.substr(0, kUtf8Mark.size()) == kUtf8Mark)
            text.remove_prefix(kUtf8Mark.size());
        // Lines end at LF, CR LF or a lone CR. The next LF is looked for
        // again only once passed, so a file of CR breaks is read in one pass.
        std::size_t pos = 0;
        std::size_t lf = 0;
        bool first = true;
        while (pos < text.size()) {
            if (lf < pos || first) {
                const void* found = std::memchr(text.data() + pos, '\n', text.size() - pos);
                lf = found != nullptr ? std::size_t(static_cast<const char*>(found) - text.data()) : text.size();
                first = false;
            }
            std::size_t end = lf;
            std::size_t next = lf + 1;
            if (const void* cr = std::memchr(text.data() + pos, '\r', lf - pos)) {
                end = std::size_t(static_cast<const char*>(cr) - text.data());
                next = end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
            }
            Line(text.substr(pos, end - pos), ++number_);
            pos = next;
        }
    }

    // Throws: the line after those fed is too long.
    [[noreturn]] void ThrowNextLineTooLong() const { ThrowLineTooLong(number_ + 1); }

    TMeasuredCurve Finish()
    {
        curve_.path = name_;
        const std::size_t points = curve_.T.size();
        if (points == 0)
            throw core::ETscError("ファイル " + name_ + " には数値の行がありません（" + std::to_string(number_) +
                                  " 行）");
        if (points < kMinCurvePoints) {
            throw core::ETscError("ファイル " + name_ + " の測定点は " + std::to_string(points) + " 点です（" +
                                  std::to_string(curve_.lines.back()) +
                                  " 行目まで）: " + std::to_string(kMinCurvePoints) + " 点以上必要です");
        }
        if (!firstSkipped_.empty()) {
            std::string warning = firstSkipped_;
            if (otherSkipped_ > 0)
                warning += "。ほかに " + std::to_string(otherSkipped_) + " 行あります";
            curve_.warnings.insert(curve_.warnings.begin(), warning);
        }
        if (!curve_.increasing) {
            std::string warning = firstBackward_;
            if (otherBackward_ > 0)
                warning += "。ほかに " + std::to_string(otherBackward_) + " か所あります";
            curve_.warnings.push_back(warning);
        }
        if (options_.timeColumn > 0)
            EstimateHeatingRate();
        return std::move(curve_);
    }

private:
    std::string At(std::size_t line) const { return "ファイル " + name_ + " の " + std::to_string(line) + " 行目: "; }

    void Line(std::string_view line, std::size_t number)
    {
        if (line.size() > kMaxCurveLineBytes)
            ThrowLineTooLong(number);
        line = Trimmed(line);
        if (line.empty())
            return;
        if (line.front() == '#' || line.front() == '%') {
            if (!started_)
                lastComment_.assign(line.substr(1));
            return;
        }
        line = Trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            return;
        if (!started_ && !StartsData(line, number))
            return;
        DataLine(line, number);
    }

    // Whether `line`, before any data, is the first data line (then the
    // layout and names are fixed), or a header line. A line of numbers only
    // with too few columns is the file's fault, not a header.
    bool StartsData(std::string_view line, std::size_t number)
    {
        const TLayout layout = LayoutOf(line);
        SplitFields(line, layout, line.size() + 1, fields_);
        double ignored = 0;
        const auto isNumber = [&](std::string_view field) {
            return ParseField(field, layout.decimalComma, ignored) != core::TNumberProblem::NotANumber;
        };
        const bool enough = fields_.size() >= needed_;
        std::vector<std::string_view> read;  // the fields of the columns read
        if (enough) {
            for (const int column : ReadColumns())
                read.push_back(fields_[std::size_t(column - 1)]);
        }
        if (!enough || !std::all_of(read.begin(), read.end(), isNumber)) {
            if (!enough && std::all_of(fields_.begin(), fields_.end(), isNumber))
                ThrowTooFewColumns(number, fields_.size());
            NoteSkippedHeader(line, number, read, isNumber);
            lastHeader_.assign(line);
            return false;
        }
        started_ = true;
        layout_ = layout;
        const std::size_t columns = fields_.size();
        curve_.columnNames = HeaderNames(lastHeader_, layout, columns);
        if (curve_.columnNames.empty())
            curve_.columnNames = HeaderNames(Trimmed(lastComment_), layout, columns);
        if (curve_.columnNames.empty())
            curve_.columnNames.assign(columns, std::string());
        WarnOfDecimalCommas(line, number);
        return true;
    }

    // The columns the options read, in the order T, I, t, σ.
    std::vector<int> ReadColumns() const
    {
        std::vector<int> columns = {options_.temperatureColumn, options_.currentColumn};
        if (options_.timeColumn > 0)
            columns.push_back(options_.timeColumn);
        if (options_.sigmaColumn > 0)
            columns.push_back(options_.sigmaColumn);
        return columns;
    }

    // A line skipped as a header that looks like damaged data rather than
    // names (FieldParsing.h): its point would be lost unseen.
    template <typename IsNumber>
    void NoteSkippedHeader(std::string_view line, std::size_t number, const std::vector<std::string_view>& read,
                           const IsNumber& isNumber)
    {
        const auto bad = std::find_if_not(read.begin(), read.end(), isNumber);
        const std::string reason = DamagedHeaderReason(line, read, bad != read.end() ? *bad : std::string_view());
        if (reason.empty())
            return;
        if (firstSkipped_.empty())
            firstSkipped_ = SkippedHeaderWarning(At(number), reason);
        else
            ++otherSkipped_;
    }

    // "300,5,1,2E-12": a file written with decimal commas and comma
    // separators reads as twice its columns, with every value wrong. Told by
    // an even number of fields, none with a point, each pair a whole number
    // and digits (perhaps with an exponent) as the halves of decimal numbers
    // are, where no header names every field.
    void WarnOfDecimalCommas(std::string_view line, std::size_t number)
    {
        if (layout_.separator != ',' || fields_.size() < 4 || fields_.size() % 2 != 0)
            return;
        if (std::any_of(curve_.columnNames.begin(), curve_.columnNames.end(),
                        [](const std::string& name) { return !name.empty(); }))
            return;
        const auto digits = [](std::string_view text) {
            return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        for (std::size_t i = 0; i < fields_.size(); i += 2) {
            std::string_view whole = fields_[i];
            if (!whole.empty() && (whole.front() == '-' || whole.front() == '+'))
                whole.remove_prefix(1);
            std::string_view fraction = fields_[i + 1];
            fraction = fraction.substr(0, fraction.find_first_of("eE"));
            if (!digits(whole) || !digits(fraction))
                return;
        }
        curve_.warnings.push_back(At(number) + "コンマで区切られた " + std::to_string(fields_.size()) + " 列 '" +
                                  std::string(line) +
                                  "' として読みました。小数点にコンマを使ったファイルなら、区切りをセミコロンか"
                                  "タブにしてください");
    }

    [[noreturn]] void ThrowLineTooLong(std::size_t number) const
    {
        throw core::ETscError(At(number) + "行が長すぎます（1 行 " + std::to_string(kMaxCurveLineBytes) +
                              " バイトまで）");
    }

    [[noreturn]] void ThrowTooFewColumns(std::size_t number, std::size_t have) const
    {
        throw core::ETscError(At(number) + std::to_string(have) + " 列しかありません（" + std::to_string(needed_) +
                              " 列目まで必要です）");
    }

    double Field(int column, std::size_t number) const
    {
        const std::string_view field = fields_[std::size_t(column - 1)];
        double value = 0;
        const core::TNumberProblem problem = ParseField(field, layout_.decimalComma, value);
        if (problem != core::TNumberProblem::None)
            throw core::ETscError(At(number) + core::NumberProblemText(Printable(field), problem));
        return value;
    }

    void DataLine(std::string_view line, std::size_t number)
    {
        SplitFields(line, layout_, needed_, fields_);
        if (fields_.size() < needed_)
            ThrowTooFewColumns(number, fields_.size());
        const bool celsius = options_.temperatureUnit == TTemperatureUnit::Celsius;
        const double raw = Field(options_.temperatureColumn, number);
        const double T = celsius ? core::KFromCelsius(raw) : raw;
        const std::string_view tText = fields_[std::size_t(options_.temperatureColumn - 1)];
        if (!(T > 0))
            throw core::ETscError(At(number) + "温度 " + std::string(tText) + (celsius ? " °C" : " K") +
                                  " は 0 K 以下です");
        const double I = Field(options_.currentColumn, number);
        if (options_.timeColumn > 0) {
            const double t = Field(options_.timeColumn, number);
            curve_.t.push_back(options_.timeUnit == TTimeUnit::Minutes ? core::SecondsFromMinutes(t) : t);
        }
        if (options_.sigmaColumn > 0) {
            const double sigma = Field(options_.sigmaColumn, number);
            if (!(sigma > 0)) {
                throw core::ETscError(At(number) + "σ " + Quoted(fields_[std::size_t(options_.sigmaColumn - 1)]) +
                                      " は正の数ではありません");
            }
            curve_.sigma.push_back(sigma);
        }
        if (!curve_.T.empty() && !(T > curve_.T.back())) {
            if (curve_.increasing) {
                firstBackward_ = At(number) + "温度が前の点より上がっていません（" + previousText_ + " の次に " +
                    std::string(tText) + "）";
            } else {
                ++otherBackward_;
            }
            curve_.increasing = false;
        }
        previousText_.assign(tText);
        curve_.T.push_back(T);
        curve_.I.push_back(I);
        curve_.lines.push_back(number);
    }

    // The least-squares line through (t, T), from sums about the means, so
    // that large clock values lose no digits.
    void EstimateHeatingRate()
    {
        const std::vector<double>& t = curve_.t;
        const std::vector<double>& T = curve_.T;
        const double n = double(t.size());
        const double tMean = std::accumulate(t.begin(), t.end(), 0.0) / n;
        const double TMean = std::accumulate(T.begin(), T.end(), 0.0) / n;
        double stt = 0;
        double stT = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            stt += (t[i] - tMean) * (t[i] - tMean);
            stT += (t[i] - tMean) * (T[i] - TMean);
        }
        if (!(stt > 0)) {
            throw core::ETscError("ファイル " + name_ + " の時間の列（" + std::to_string(options_.timeColumn) +
                                  " 列目）が変わらないので、昇温速度を求められません");
        }
        THeatingRateEstimate rate;
        rate.betaKPerS = stT / stt;
        double squares = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const double deviation = T[i] - (TMean + rate.betaKPerS * (t[i] - tMean));
            squares += deviation * deviation;
            rate.maxDeviation = std::max(rate.maxDeviation, std::abs(deviation));
        }
        rate.rmsDeviation = std::sqrt(squares / n);
        rate.standardError = std::sqrt(squares / (n - 2) / stt);
        const auto [low, high] = std::minmax_element(T.begin(), T.end());
        rate.nonLinearity = *high > *low ? rate.maxDeviation / (*high - *low) : 0;
        curve_.heatingRate = rate;
        if (!(rate.betaKPerS > 0))
            curve_.warnings.push_back("ファイル " + name_ +
                                      " の温度は時間とともに上がっていません（昇温速度が正ではありません）");
    }

    const std::string& name_;
    const TCurveReadOptions& options_;
    std::size_t needed_ = 2;
    bool started_ = false;
    TLayout layout_;
    std::size_t number_ = 0;  // lines so far
    // Before the data: the last header line and the last comment.
    std::string lastHeader_;
    std::string lastComment_;
    std::vector<std::string_view> fields_;
    std::string previousText_;
    std::string firstBackward_;
    std::size_t otherBackward_ = 0;
    std::string firstSkipped_;  // the first header line that looked like data
    std::size_t otherSkipped_ = 0;
    TMeasuredCurve curve_;
};

// `values` (when there are any) in the order `order` gives.
template <typename T>
void Reorder(std::vector<T>& values, const std::vector<std::size_t>& order)
{
    if (values.empty())
        return;
    std::vector<T> reordered;
    reordered.reserve(order.size());
    for (const std::size_t i : order)
        reordered.push_back(values[i]);
    values = std::move(reordered);
}

}  // namespace

std::string TMeasuredCurve::ColumnName(int column) const
{
    if (column < 1 || std::size_t(column) > columnNames.size())
        return std::string();
    return columnNames[std::size_t(column - 1)];
}

TMeasuredCurve ParseMeasuredCurve(std::string_view text, const std::string& name, const TCurveReadOptions& options)
{
    TCurveParser parser(name, options);
    // One point per line at most.
    parser.Reserve(std::size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    parser.Feed(text);
    return parser.Finish();
}

TMeasuredCurve ReadMeasuredCurve(const std::string& path, const TCurveReadOptions& options)
{
    TCurveParser parser(path, options);  // wrong options fail before the file is read

    // A UTF-8 file is read and parsed a piece at a time through one buffer:
    // the whole text is never in memory. A piece ends after its last line
    // break, so that no line and no character is cut (nor a CR LF: a CR at
    // the buffer's end waits for the next read); what follows waits for the
    // next read. Lines are at most kMaxCurveLineBytes, so the buffer never
    // grows. Anything else (a byte-order mark of UTF-16 or UTF-32, bytes that
    // are not UTF-8) is decoded whole, as the results list decodes it.
    constexpr std::size_t kBuffer = 2 * kMaxCurveLineBytes + 2;
    // Typical lines are 10 bytes and more; unused room costs no memory.
    constexpr std::size_t kBytesPerLine = 8;
    constexpr std::size_t kMostReserved = std::size_t(1) << 24;
    TBoundedFile file(path, kMaxCurveFileBytes);
    parser.Reserve(std::min(file.ReportedSize() / kBytesPerLine + 16, kMostReserved));
    TFileBytes buffer(kBuffer);
    bool atStart = true;
    for (;;) {
        const std::size_t got = file.Read(buffer.Data() + buffer.Size(), buffer.Capacity() - buffer.Size());
        buffer.SetSize(buffer.Size() + got);
        const std::string_view filled = buffer.View();
        if (atStart && (got == 0 || filled.size() >= 4)) {
            atStart = false;
            if (!HasNoWideMark(filled))
                return ParseMeasuredCurve(ReadTextFile(path, kMaxCurveFileBytes).View(), path, options);
        }
        if (atStart)
            continue;
        std::size_t end = filled.size();
        if (got != 0) {
            std::size_t lastBreak = filled.find_last_of("\r\n");
            if (lastBreak != std::string_view::npos && lastBreak + 1 == filled.size() && filled[lastBreak] == '\r')
                lastBreak = lastBreak == 0 ? std::string_view::npos : filled.find_last_of("\r\n", lastBreak - 1);
            end = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
        }
        const std::string_view piece = filled.substr(0, end);
        if (!IsValidUtf8(piece))
            return ParseMeasuredCurve(ReadTextFile(path, kMaxCurveFileBytes).View(), path, options);
        parser.Feed(piece);
        if (got == 0)
            return parser.Finish();
        // The unfinished line left over is longer than a line may be.
        if (filled.size() - end > kMaxCurveLineBytes)
            parser.ThrowNextLineTooLong();
        std::memmove(buffer.Data(), buffer.Data() + end, filled.size() - end);
        buffer.SetSize(filled.size() - end);
    }
}

TMeasuredCurve SortedByTemperature(const TMeasuredCurve& curve)
{
    std::vector<std::size_t> order(curve.T.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return curve.T[a] < curve.T[b]; });
    TMeasuredCurve sorted = curve;
    Reorder(sorted.T, order);
    Reorder(sorted.I, order);
    Reorder(sorted.t, order);
    Reorder(sorted.sigma, order);
    Reorder(sorted.lines, order);
    sorted.increasing =
        std::adjacent_find(sorted.T.begin(), sorted.T.end(), std::greater_equal<double>()) == sorted.T.end();
    return sorted;
}

}  // namespace fileio
