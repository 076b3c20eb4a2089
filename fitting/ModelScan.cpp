/*
 * Fits the data with the given number of components, with one fewer and with one more, so the
 * sizes can be compared. The given fit runs first and must succeed. The smaller fit drops the
 * least prominent start peak. The larger one starts from the given fit's results, plus a peak
 * taken from its residuals. TScanFits runs each fit and divides the time budget and the progress
 * count among them. The entries come back in the order fewer, given, more, and `given` is the
 * index of the given fit.
 */
#include "fitting/ModelScan.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "fitting/FitErrors.h"

namespace fitting {

namespace {

using TClock = std::chrono::steady_clock;

// One fit of the scan, with its share of the time left.
class TScanFits {
public:
    // `fits` is how many times Fit will be called; it divides the time and sizes the progress
    // total, so it must match the calls made. The referenced data, options and configure must
    // outlive the object.
    TScanFits(const TFitData& data, kinetics::TBackgroundKind background, const TFitOptions& options,
              const TConfigure& configure, std::size_t fits)
        : data_(data)
        , background_(background)
        , options_(options)
        , configure_(configure)
        , left_(fits)
        , begin_(TClock::now())
    {
    }

    TScanEntry Fit(const std::vector<TStartPeak>& peaks, const std::vector<TComponentModel>& models, bool mustWork)
    {
        TScanEntry entry;
        entry.components = peaks.size();
        TFitOptions options = options_;
        const double used = std::chrono::duration<double>(TClock::now() - begin_).count();
        // Each fit gets an even share of what is left of the whole budget, counted from
        // construction. With 30 s and three fits the first gets 10 s; if it takes 12 s, the second
        // gets (30 − 12)/2 = 9 s. The 1 ms floor keeps the share positive once the budget is
        // spent.
        options.maxSeconds = std::max(1e-3, (options_.maxSeconds - used) / double(left_));
        if (options_.progress) {
            // Each fit's own starts are shifted past the starts of the fits already run. The total
            // stays fits × starts because done_ + left_ does not change.
            const std::size_t offset = done_ * options_.starts;
            const std::size_t total = (done_ + left_) * options_.starts;
            options.progress = [this, offset, total](std::size_t done, std::size_t) {
                options_.progress(offset + done, total);
            };
        }
        --left_;
        ++done_;
        try {
            TFitModel model = MakeFitModel(data_, peaks, models, background_, options_.T0);
            if (configure_)
                configure_(model, peaks);
            entry.result = FitCurve(data_, model, options);
        } catch (const EFitInput& error) {
            if (mustWork)
                throw;
            entry.error = error.what();
        }
        return entry;
    }

private:
    const TFitData& data_;
    kinetics::TBackgroundKind background_;
    const TFitOptions& options_;
    const TConfigure& configure_;
    std::size_t left_;
    std::size_t done_ = 0;
    TClock::time_point begin_;
};

}  // namespace

TModelScan ScanComponentCount(const TFitData& data, const std::vector<TStartPeak>& peaks,
                              const std::vector<TComponentModel>& models, kinetics::TBackgroundKind background,
                              const TFitOptions& options, const TConfigure& configure)
{
    const std::size_t n = peaks.size();
    if (n == 0)
        throw EFitInput("成分がありません: 1 個以上のピークが必要です");
    const bool fewer = n > 1;
    const bool more = n < kMaxComponents;
    TScanFits fits(data, background, options, configure, std::size_t(1) + (fewer ? 1u : 0u) + (more ? 1u : 0u));
    TModelScan scan;
    const TScanEntry given = fits.Fit(peaks, models, true);

    std::vector<TScanEntry> entries;
    if (fewer) {
        const auto weakest = std::min_element(peaks.begin(), peaks.end(), [](const TStartPeak& a, const TStartPeak& b) {
            return a.prominence < b.prominence;
        });
        // Drops the least prominent start peak, the first of equal ones. A per-peak model list
        // loses the same entry, while a single shared model stays.
        const std::size_t drop = std::size_t(weakest - peaks.begin());
        std::vector<TStartPeak> less = peaks;
        less.erase(less.begin() + std::ptrdiff_t(drop));
        std::vector<TComponentModel> lessModels = models;
        if (models.size() == n)
            lessModels.erase(lessModels.begin() + std::ptrdiff_t(drop));
        entries.push_back(fits.Fit(less, lessModels, false));
    }
    entries.push_back(given);
    if (more) {
        TScanEntry entry;
        entry.components = n + 1;
        // given.result is set here, because a failed given fit would already have thrown.
        const std::optional<TStartPeak> extra = PeakOfResiduals(*given.result);
        if (!extra) {
            entry.error = "残差に新しいピークの場所がありません";
            entries.push_back(entry);
        } else {
            // The N fit's peaks, with the new one among them by temperature.
            std::vector<TStartPeak> bigger;
            std::vector<TComponentModel> biggerModels;
            // Index of the fitted component whose Tm is closest to the new peak's, keeping the
            // first on ties. With per-peak models the new component takes that component's model.
            std::size_t nearest = 0;
            for (std::size_t c = 0; c < n; ++c) {
                TStartPeak peak = peaks[c];
                const TComponentResult& fitted = given.result->components[c];
                peak.Im = fitted.Im.value;
                peak.Tm = fitted.Tm.value;
                peak.E = fitted.E.value;
                peak.source = TStartSource::Estimated;
                bigger.push_back(peak);
                if (std::fabs(fitted.Tm.value - extra->Tm) <
                    std::fabs(given.result->components[nearest].Tm.value - extra->Tm))
                    nearest = c;
            }
            const auto place =
                std::find_if(bigger.begin(), bigger.end(), [&](const TStartPeak& p) { return p.Tm > extra->Tm; });
            // The new peak goes before the first peak with a higher Tm, after any of equal Tm, and
            // its model goes in at the same index.
            const std::size_t at = std::size_t(place - bigger.begin());
            bigger.insert(place, *extra);
            biggerModels = models;
            if (models.size() == n)
                biggerModels.insert(biggerModels.begin() + std::ptrdiff_t(at), models[nearest]);
            entries.push_back(fits.Fit(bigger, biggerModels, false));
        }
    }
    scan.entries = std::move(entries);
    scan.given = fewer ? 1 : 0;
    return scan;
}

}  // namespace fitting
