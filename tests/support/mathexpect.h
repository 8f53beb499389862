// Shared checks for the math tests: vectors compared within a tolerance, and deterministic random points.
#pragma once

#include "base/vectormath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace vesktest
{

inline ::testing::AssertionResult VectorsNear(const Vector& actual, const Vector& expected, float tolerance = 1e-5f)
{
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Random points in a cube of the given half extent, the same sequence for the same seed.
class RandomPoints
{
public:
    explicit RandomPoints(unsigned seed, float extent = 5.0f) : m_engine(seed), m_spread(-extent, extent) {}
    Vector Next() { return {m_spread(m_engine), m_spread(m_engine), m_spread(m_engine)}; }
    float Scalar() { return m_spread(m_engine); }

private:
    std::mt19937 m_engine;
    std::uniform_real_distribution<float> m_spread;
};

} // namespace vesktest
