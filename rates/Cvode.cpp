#include "Cvode.h"

#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "core/Numbers.h"
#include "rates/RatesErrors.h"

namespace rates::detail {

struct TCvode::TImpl {
    const TRateEquations& equations;
    TStageDrive drive;
    double tau = 0;
    double end = 0;
    int flag = 0;
    std::string lastMessage;  // CVODE's words on its last error

    SUNContext context = nullptr;
    N_Vector y = nullptr;
    N_Vector dense = nullptr;  // StateAt's target
    N_Vector absoluteTolerance = nullptr;
    SUNMatrix matrix = nullptr;
    SUNLinearSolver solver = nullptr;
    void* memory = nullptr;

    explicit TImpl(const TRateEquations& e)
        : equations(e)
    {
    }
    ~TImpl()
    {
        CVodeFree(&memory);
        SUNLinSolFree(solver);
        SUNMatDestroy(matrix);
        N_VDestroy(absoluteTolerance);
        N_VDestroy(dense);
        N_VDestroy(y);
        SUNContext_Free(&context);
    }
};

namespace {

using TImpl = TCvode::TImpl;

constexpr double kEstimateHorizonS = 1;

int Rhs(realtype tau, N_Vector y, N_Vector dydt, void* data)
{
    const TImpl& s = *static_cast<const TImpl*>(data);
    double* rates = N_VGetArrayPointer(dydt);
    s.equations.Derivatives(N_VGetArrayPointer(y), s.drive.TemperatureAt(tau), s.drive.G, rates);
    // A rate beyond the double range: CVODE may retry with a shorter step
    // (a recoverable failure), and reports it when that does not help.
    for (std::size_t k = 0; k < s.equations.Size(); ++k)
        if (!std::isfinite(rates[k]))
            return 1;
    return 0;
}

int Jacobian(realtype tau, N_Vector y, N_Vector, SUNMatrix J, void* data, N_Vector, N_Vector, N_Vector)
{
    const TImpl& s = *static_cast<const TImpl*>(data);
    s.equations.Jacobian(N_VGetArrayPointer(y), s.drive.TemperatureAt(tau), SUNDenseMatrix_Data(J));
    return 0;
}

// CVODE reports here instead of on standard error; the last message goes
// into the error the caller sees.
void KeepMessage(int code, const char*, const char*, char* message, void* data)
{
    if (code != CV_WARNING)
        static_cast<TImpl*>(data)->lastMessage = message;
}

// A SUNDIALS call that only fails when memory runs out or the set-up is
// wrong.
void Require(int flag)
{
    if (flag < 0)
        throw std::bad_alloc();
}

template <typename T>
T* Require(T* made)
{
    if (made == nullptr)
        throw std::bad_alloc();
    return made;
}

}  // namespace

TCvode::TCvode(const TRateEquations& equations, double relativeTolerance, const std::vector<double>& absoluteTolerance)
    : impl_(std::make_unique<TImpl>(equations))
{
    TImpl& s = *impl_;
    const auto size = static_cast<sunindextype>(equations.Size());
    Require(SUNContext_Create(nullptr, &s.context));
    s.y = Require(N_VNew_Serial(size, s.context));
    s.dense = Require(N_VNew_Serial(size, s.context));
    s.absoluteTolerance = Require(N_VNew_Serial(size, s.context));
    for (std::size_t k = 0; k < absoluteTolerance.size(); ++k)
        N_VGetArrayPointer(s.absoluteTolerance)[k] = absoluteTolerance[k];
    N_VConst(0, s.y);
    s.memory = Require(CVodeCreate(CV_BDF, s.context));
    Require(CVodeSetErrHandlerFn(s.memory, KeepMessage, &s));
    Require(CVodeInit(s.memory, Rhs, 0, s.y));
    Require(CVodeSetUserData(s.memory, &s));
    Require(CVodeSVtolerances(s.memory, relativeTolerance, s.absoluteTolerance));
    s.matrix = Require(SUNDenseMatrix(size, size, s.context));
    s.solver = Require(SUNLinSol_Dense(s.y, s.matrix, s.context));
    Require(CVodeSetLinearSolver(s.memory, s.solver, s.matrix));
    Require(CVodeSetJacFn(s.memory, Jacobian));
    // The caller counts the steps of the whole history and bounds them.
    Require(CVodeSetMaxNumSteps(s.memory, -1));
    Require(CVodeSetMaxHnilWarns(s.memory, -1));
}

TCvode::~TCvode() = default;

void TCvode::Start(const TStageDrive& drive, const std::vector<double>& y, double endS)
{
    TImpl& s = *impl_;
    s.drive = drive;
    s.tau = 0;
    s.end = endS;
    s.flag = 0;
    s.lastMessage.clear();
    double* data = N_VGetArrayPointer(s.y);
    for (std::size_t k = 0; k < y.size(); ++k)
        data[k] = y[k];
    Require(CVodeReInit(s.memory, 0, s.y));
    Require(CVodeSetStopTime(s.memory, endS));
}

TCvode::TStep TCvode::Step()
{
    TImpl& s = *impl_;
    realtype reached = s.tau;
    // The first step's size is estimated from the distance to this time and
    // kept above 1e-14 of it, so a stage of 10²⁰ s would start with steps of
    // 10⁶ s: the estimate sees no further than a second.
    s.flag = CVode(s.memory, std::min(s.end, kEstimateHorizonS), s.y, &reached, CV_ONE_STEP);
    if (s.flag < 0)
        return TStep::Failed;
    s.tau = reached;
    return s.flag == CV_TSTOP_RETURN ? TStep::StageEnd : TStep::Continue;
}

std::string TCvode::FailureReason() const
{
    const TImpl& s = *impl_;
    std::string reason;
    switch (s.flag) {
    case CV_TOO_MUCH_ACC:
        reason = "求める精度が倍精度の数で表せる精度を超えました";
        break;
    case CV_ERR_FAILURE:
        reason = "誤差の判定に繰り返し失敗しました";
        break;
    case CV_CONV_FAILURE:
        reason = "ニュートン反復が収束しません";
        break;
    case CV_LSETUP_FAIL:
    case CV_LSOLVE_FAIL:
        reason = "線形方程式を解けません";
        break;
    case CV_FIRST_RHSFUNC_ERR:
    case CV_REPTD_RHSFUNC_ERR:
    case CV_RHSFUNC_FAIL:
        reason = "密度の変化率が倍精度の数の範囲を超えました（密度か係数が大きすぎます）";
        break;
    default:
        reason = "CVODE が止まりました（" + std::to_string(s.flag) + "）";
        break;
    }
    return s.lastMessage.empty() ? reason : reason + " [CVODE: " + s.lastMessage + "]";
}

double TCvode::Tau() const
{
    return impl_->tau;
}

const double* TCvode::State() const
{
    return N_VGetArrayPointer(impl_->y);
}

void TCvode::StateAt(double tau, std::vector<double>& y) const
{
    TImpl& s = *impl_;
    if (CVodeGetDky(s.memory, tau, 0, s.dense) < 0)
        throw ERatesIntegration("積分の途中の値を τ = " + core::ValueText(tau) +
                                " s で求められません: " + s.lastMessage);
    const double* data = N_VGetArrayPointer(s.dense);
    y.assign(data, data + s.equations.Size());
}

}  // namespace rates::detail
