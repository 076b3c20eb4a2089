// tscsim-spectrum as scripts use it: the JSON document with the keys the
// users were promised, the CSV of the distribution and its band, the table,
// files with their heating rates, the exit statuses 0/3/1/2 with their
// messages, and numbers with "." under a decimal-comma locale.
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kinetics/Trap.h"
#include "kinetics/TrapCurve.h"
#include "support/Files.h"
#include "support/Locales.h"
#include "support/Programs.h"

namespace {

using json = nlohmann::ordered_json;

TProgramRun Spectrum(const std::string& args, const std::string& prefix = "")
{
    // Runs the tscsim-spectrum program under test; `prefix` carries "LC_ALL=<locale>" for the
    // locale test.
    return RunProgram(TSCSIM_SPECTRUM_PROGRAM, args, prefix);
}

std::vector<std::string> Keys(const json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// A curve file of one Gaussian distribution of levels at 0.9 eV (kinetics
// library), 1 % noise, written once per heating rate into the test's folder.
std::string CurveFile(double betaKPerMin, double noise = 0.01)
{
    // CTest runs the cases in parallel processes: each writes its own files,
    // removed with the folder when the process ends.
    static const TTempDir folder;
    // The name holds the rate and the noise scaled to integers: a rate of 1 with noise 0.01 gives
    // "spectrum-1000-100.txt". A repeated call with the same arguments rewrites the same file with
    // the same content.
    const std::string path = folder.Path("spectrum-" + std::to_string(int(betaKPerMin * 1000)) + "-" +
                                         std::to_string(int(noise * 1e4)) + ".txt");
    kinetics::TTrap trap;
    trap.Kinetics = kinetics::TKinetics::Gaussian;
    trap.E = 0.9;
    trap.Sigma = 0.08;
    trap.Nu = 1e12;
    trap.Nt = 1e10;
    const kinetics::TTrapCurve curve(trap, kinetics::THeating{150, betaKPerMin, 1e-4});
    std::vector<double> T, I;
    double largest = 0;
    // 300 temperatures spread evenly from 150 K to 500 K: i = 299 gives 150 + 350 = 500 K, a step
    // of about 1.17 K.
    for (int i = 0; i < 300; ++i) {
        T.push_back(150 + 350.0 * i / 299);
        I.push_back(curve.Current(T.back()));
        largest = std::max(largest, I.back());
    }
    std::ofstream out(path);
    // 17 significant digits write each double with enough digits to read it back exactly.
    out.precision(17);
    out << "# T [K]  I [A]\n";
    for (std::size_t i = 0; i < T.size(); ++i) {
        // A fixed pattern of noise, the same on every platform.
        const double u = std::sin(12.9898 * double(i) + betaKPerMin) * 43758.5453;
        out << T[i] << " " << I[i] + noise * largest * 2 * (u - std::floor(u) - 0.5) << "\n";
    }
    return path;
}

std::string ThreeRates()
{
    // Each file is followed by "@" and its heating rate, which gives three curves at 1, 4 and 16
    // K/min.
    return ShellWord(CurveFile(1)) + "@1 " + ShellWord(CurveFile(4)) + "@4 " + ShellWord(CurveFile(16)) + "@16";
}

TEST(SpectrumCommand, JsonHasThePromisedKeys)
{
    const TProgramRun r = Spectrum("--json --area 1e-4 --bootstrap 10 " + ThreeRates());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const json document = json::parse(r.out);
    const std::vector<std::string> promised{"E",      "g",   "g_low", "g_high", "lambda",        "nu",
                                            "nu_err", "fom", "Nt",    "peaks",  "resolution_eV", "lcurve"};
    const std::vector<std::string> keys = Keys(document);
    // The promised keys must come first and in this order; keys such as g_unit, lambda_rule and
    // time_limit may follow them.
    ASSERT_GE(keys.size(), promised.size());
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + std::ptrdiff_t(promised.size())), promised);
    EXPECT_EQ(document["E"].size(), 241u);
    EXPECT_EQ(document["g"].size(), 241u);
    EXPECT_EQ(document["g_low"].size(), 241u);
    // Without --fit-nu, nu_err is null and ν is 1e12, the value that the test curves were made
    // with.
    EXPECT_TRUE(document["nu_err"].is_null());
    EXPECT_EQ(document["nu"], 1e12);
    ASSERT_EQ(document["peaks"].size(), 1u);
    EXPECT_EQ(Keys(document["peaks"][0]), (std::vector<std::string>{"E", "width", "Nt"}));
    // The inversion must find the single level near 0.9 eV and a total Nt within 3 % of the 1e10
    // that made the curves.
    EXPECT_NEAR(document["peaks"][0]["E"].get<double>(), 0.9, 0.02);
    EXPECT_NEAR(document["Nt"].get<double>(), 1e10, 3e8);
    EXPECT_EQ(Keys(document["lcurve"][0]), (std::vector<std::string>{"lambda", "residual", "roughness"}));
    EXPECT_EQ(document["lcurve"].size(), 49u);
    EXPECT_EQ(document["g_unit"], "1/(cm^2 eV)");
    EXPECT_EQ(document["lambda_rule"], "lcurve");
    EXPECT_EQ(document["time_limit"], false);
}

TEST(SpectrumCommand, OptionsReachTheInversion)
{
    struct TCase {
        std::string args;
        std::function<void(const json&)> check;
    };
    const TCase cases[] = {
        {"--grid 0.5:1.5:101",
         [](const json& d) {
             EXPECT_EQ(d["E"].size(), 101u);
             EXPECT_EQ(d["E"][0], 0.5);
             EXPECT_EQ(d["E"][100], 1.5);
         }},
        {"--lambda 2.5",
         [](const json& d) {
             EXPECT_EQ(d["lambda"], 2.5);
             EXPECT_EQ(d["lambda_rule"], "given");
         }},
        {"--lambda-rule gcv", [](const json& d) { EXPECT_EQ(d["lambda_rule"], "gcv"); }},
        {"--nu 3e12", [](const json& d) { EXPECT_EQ(d["nu"], 3e12); }},
        {"--nu-law 27.631,0", [](const json& d) { EXPECT_NEAR(d["nu"].get<double>(), 1e12, 1e9); }},
        {"--fit-nu",
         [](const json& d) {
             EXPECT_NEAR(std::log10(d["nu"].get<double>()), 12, 0.1);
             // In Hz, as ν: a few per cent of it.
             EXPECT_GT(d["nu_err"].get<double>(), 1e-3 * d["nu"].get<double>());
             EXPECT_LT(d["nu_err"].get<double>(), 0.5 * d["nu"].get<double>());
         }},
        {"--background constant", [](const json& d) { EXPECT_NEAR(d["Nt"].get<double>(), 1e10, 3e8); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args);
        const TProgramRun r = Spectrum("--json --area 1e-4 " + c.args + " " + ThreeRates());
        ASSERT_EQ(r.status, 0) << r.err;
        c.check(json::parse(r.out));
    }
    // Without the area: the charge.
    const TProgramRun charge = Spectrum("--json " + ThreeRates());
    ASSERT_EQ(charge.status, 0) << charge.err;
    EXPECT_EQ(json::parse(charge.out)["g_unit"], "C/eV");
    // Without --area the distribution is given as charge per eV, so Nt is a charge here.
    EXPECT_NEAR(json::parse(charge.out)["Nt"].get<double>(), 1.602e-19 * 1e-4 * 1e4 * 1e10, 0.03 * 1.602e-19 * 1e10);
}

TEST(SpectrumCommand, CsvHoldsTheDistributionAndItsBand)
{
    const TTempDir folder;
    const std::string csv = folder.Path("spectrum.csv");
    const TProgramRun r = Spectrum("--area 1e-4 --bootstrap 10 --csv " + ShellWord(csv) + " " + ThreeRates());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Split(SlurpFile(csv), '\n');
    // A header and one line per point of the 241-point grid, whose first energy is 0.1 eV.
    ASSERT_EQ(lines.size(), 242u);
    EXPECT_EQ(lines[0], "E_eV,g,g_low,g_high");
    EXPECT_EQ(lines[1].substr(0, 4), "0.1,");
    // The table names the maxima and the curves.
    EXPECT_NE(r.out.find("centroid_eV"), std::string::npos);
    EXPECT_NE(r.out.find("beta 16 K/min"), std::string::npos);
    EXPECT_NE(r.out.find("bootstrap   10 of 10 replicates"), std::string::npos);
}

TEST(SpectrumCommand, ErrorsAndUsageHaveTheirStatuses)
{
    const std::string one = ShellWord(CurveFile(4));
    struct TCase {
        std::string args;
        int status;
        std::string message;
    };
    // Each message is checked as a substring of standard error. The empty message of "--nu abc"
    // matches any text, so only the status and the empty standard output are checked there.
    const TCase cases[] = {
        {"--fit-nu " + one + "@4", 1, "昇温速度の違う曲線が 2 本以上"},
        {one, 1, "の昇温速度がありません"},
        {"--grid 3:5:50 " + one + "@4", 1, "ほとんど現れません"},
        {"--grid 0.1:2.5:9999 " + one + "@4", 2, "--grid's N needs a whole number from 5 to 501"},
        {"--grid 1:2 " + one + "@4", 2, "--grid takes EMIN:EMAX:N"},
        {"--nu 1e12 --fit-nu " + one + "@4", 2, "exclude each other"},
        {"--lambda 1 --lambda-rule gcv " + one + "@4", 2, "exclude each other"},
        {"--lambda-rule best " + one + "@4", 2, "--lambda-rule takes lcurve or gcv"},
        {"--background exponential " + one + "@4", 2, "--background takes none, constant or linear"},
        {"--bootstrap 2.5 " + one + "@4", 2, "--bootstrap needs a whole number"},
        {"--max-time 0 " + one + "@4", 2, "--max-time"},
        {"--nu-law 1 " + one + "@4", 2, "--nu-law takes A,B"},
        {"--nu abc " + one + "@4", 1, ""},
        {ShellWord(::testing::TempDir() + "tscsim-no-such-file.txt") + "@4", 1, "tscsim-no-such-file.txt"},
        {"", 2, "FILE is required"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args);
        const TProgramRun r = Spectrum(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(SpectrumCommand, TheTimeLimitEndsWithTheBestSoFarAndStatus3)
{
    // A 1 ms limit with 1000 bootstrap replicates and --fit-nu stops the run early, with status 3.
    const TProgramRun r = Spectrum("--json --fit-nu --bootstrap 1000 --max-time 0.001 " + ThreeRates());
    EXPECT_EQ(r.status, 3) << r.err;
    const json document = json::parse(r.out);
    EXPECT_EQ(document["time_limit"], true);
    // Even when stopped early, the document is complete: time_limit is true and g still holds all
    // 241 points.
    EXPECT_EQ(document["g"].size(), 241u);
}

TEST(SpectrumCommand, NumbersKeepTheirPointUnderADecimalCommaLocale)
{
    const std::string locale = InstallTestLocale("de_DE");
    ASSERT_FALSE(locale.empty());
    const std::string args = "--json --area 1e-4 --lambda 2.5 " + ThreeRates();
    const TProgramRun plain = Spectrum(args);
    // The same arguments run under the German locale must give output identical byte for byte.
    const TProgramRun comma = Spectrum(args, "LC_ALL=" + locale);
    ASSERT_EQ(comma.status, 0) << comma.err;
    EXPECT_EQ(comma.out, plain.out);
}

}  // namespace
