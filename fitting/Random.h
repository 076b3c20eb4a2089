// The perturbations of the starts: SplitMix64 (Steele, Lea and Flood 2014),
// one stream per (seed, start), the same on every compiler and library,
// unlike the distributions of <random>. Private to the fitting library.
#pragma once

#include <cstdint>

namespace fitting::detail {

class TSplitMix64 {
public:
    TSplitMix64(std::uint64_t seed, std::uint64_t stream)
        : state_(seed ^ Mix(stream + 0x9E3779B97F4A7C15ull))
    {
    }

    std::uint64_t Next()
    {
        state_ += 0x9E3779B97F4A7C15ull;
        return Mix(state_);
    }

    // Uniform in [−1, 1).
    double Symmetric() { return double(Next() >> 11) * 0x1.0p-52 - 1.0; }

private:
    static std::uint64_t Mix(std::uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    std::uint64_t state_;
};

}  // namespace fitting::detail
