#pragma once

#include <QtGlobal>

#include <cmath>

/// Small deterministic generator: the same (seed, stream, index) gives the same
/// sequence on every machine, so each record can be generated on its own.
class DemoRandom
{
public:
    DemoRandom(quint64 seed, quint64 stream, quint64 index)
        : m_state(mix(mix(seed * 0x9E3779B97F4A7C15ull + stream) + index))
    {
    }

    quint64 next()
    {
        m_state += 0x9E3779B97F4A7C15ull;
        return mix(m_state);
    }
    /// Uniform in [lo, hi].
    int range(int lo, int hi) { return lo + int(next() % quint64(hi - lo + 1)); }
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    bool chance(double p) { return unit() < p; }
    template <typename T, std::size_t N>
    const T &pick(const T (&items)[N]) { return items[next() % N]; }

private:
    static quint64 mix(quint64 z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    quint64 m_state;
};
