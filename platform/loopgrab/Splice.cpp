#include "Splice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The end of the old sound that is looked for in the new: this many frames
// (about 6 ms), which must be loud enough to tell places apart.
constexpr size_t kProbeFrames = 256;
constexpr int kProbeLoudness = 100;
// The player's sound may reach the new output only a moment before the old
// one's ends, after quiet: a place is compared over the new sound before it
// only, up to kProbeFrames of it and at least this many (about 1.5 ms).
constexpr size_t kMinOverlapFrames = 64;
// The two outputs may run at other rates than the capture, so the same sound
// reaches us resampled twice and differs in every sample: a place matches
// when it correlates this closely with the old sound's end.
constexpr double kMatchCorrelation = 0.9;
// Sound that repeats itself (a held tone, a sweep) correlates about as
// closely a period later, and as closely after a moment that neither output
// gave: of several such places none is sure. One is, though, where the new
// sound is the old one to the last bit (both outputs at the capture's rate),
// which leaves only rounding: 1 - correlation within this. A sweep rising
// 200 Hz a second, a period on, missed by 6e-5 or more in 24 switches.
constexpr double kExactMismatch = 1e-7;
// Places this close to the best lie on its own peak.
constexpr size_t kSamePlaceFrames = 8;

int16_t SampleAt(const std::vector<unsigned char>& bytes, size_t index)
{
    int16_t v;
    std::memcpy(&v, bytes.data() + index * 2, sizeof v);
    return v;
}

// Frame `frame` of `bytes`, its channels added up.
int64_t FrameSum(const std::vector<unsigned char>& bytes, size_t frame, size_t channels)
{
    int64_t sum = 0;
    for (size_t c = 0; c < channels; ++c)
        sum += SampleAt(bytes, frame * channels + c);
    return sum;
}

} // namespace

size_t FirstLoud(const std::vector<unsigned char>& bytes)
{
    const size_t samples = bytes.size() / 2;
    for (size_t i = 0; i < samples; ++i) {
        const int v = SampleAt(bytes, i);
        if (v > kQuietSample || v < -kQuietSample)
            return i;
    }
    return samples;
}

size_t ThroughLastLoud(const std::vector<unsigned char>& bytes, size_t channels)
{
    for (size_t i = bytes.size() / 2; i > 0; --i) {
        const int v = SampleAt(bytes, i - 1);
        if (v > kQuietSample || v < -kQuietSample)
            return i + (channels - i % channels) % channels;
    }
    return 0;
}

Splice Splice::Find(const std::vector<unsigned char>& given, const std::vector<unsigned char>& recent,
                    size_t channels)
{
    Splice splice;
    if (channels == 0)
        return splice;
    const size_t recentFrames = recent.size() / 2 / channels;
    size_t firstLoud = FirstLoud(recent);
    if (firstLoud < recent.size() / 2)
        firstLoud -= firstLoud % channels;
    splice.from = firstLoud;
    const size_t firstFrame = firstLoud / channels;
    // The probe: the last kProbeFrames of the old sound up to its last loud sample.
    const size_t end = ThroughLastLoud(given, channels) / channels;
    if (end < kProbeFrames || end * channels > given.size() / 2 || firstFrame + kMinOverlapFrames > recentFrames)
        return splice;
    const size_t start = end - kProbeFrames;
    std::vector<int64_t> probe(kProbeFrames);
    int64_t loudest = 0;
    for (size_t k = 0; k < kProbeFrames; ++k) {
        probe[k] = FrameSum(given, start + k, channels);
        loudest = std::max(loudest, probe[k] < 0 ? -probe[k] : probe[k]);
    }
    if (loudest < kProbeLoudness * static_cast<int64_t>(channels))
        return splice;
    // Energies as whole numbers, so that the same sound gives exactly 1.
    std::vector<int64_t> probeTail(kProbeFrames + 1, 0);  // of probe[k..]
    for (size_t k = kProbeFrames; k > 0; --k)
        probeTail[k - 1] = probeTail[k] + probe[k - 1] * probe[k - 1];
    std::vector<int64_t> mono(recentFrames);
    std::vector<int64_t> energy(recentFrames + 1, 0);  // of mono[..i)
    for (size_t i = 0; i < recentFrames; ++i) {
        mono[i] = FrameSum(recent, i, channels);
        energy[i + 1] = energy[i] + mono[i] * mono[i];
    }
    // Each candidate: the place in the new sound where the old one ended,
    // the new sound before it compared with as much of the probe's end.
    const size_t first = firstFrame + kMinOverlapFrames;
    std::vector<double> correlation(recentFrames + 1 - first, 0);
    double best = -1;
    size_t bestAt = 0;
    for (size_t at = first; at <= recentFrames; ++at) {
        const size_t length = std::min(kProbeFrames, at - firstFrame);
        const int64_t windowEnergy = energy[at] - energy[at - length];
        const int64_t probeEnergy = probeTail[kProbeFrames - length];
        double c = 0;
        if (windowEnergy > 0 && probeEnergy > 0) {
            const int64_t* p = probe.data() + (kProbeFrames - length);
            const int64_t* w = mono.data() + (at - length);
            int64_t dot = 0;
            for (size_t k = 0; k < length; ++k)
                dot += p[k] * w[k];
            c = static_cast<double>(dot) /
                std::sqrt(static_cast<double>(probeEnergy) * static_cast<double>(windowEnergy));
        }
        correlation[at - first] = c;
        // Strictly better only: of equal places (a steady tone) the earliest.
        if (c > best + 1e-12) {
            best = c;
            bestAt = at;
        }
    }
    if (best < kMatchCorrelation)
        return splice;
    if (1 - best > kExactMismatch) {
        // Not the same sound to the bit: sure only when no other place matches.
        const size_t n = correlation.size();
        for (size_t i = 0; i < n; ++i) {
            const size_t at = first + i;
            const bool peak = (i == 0 || correlation[i] > correlation[i - 1]) &&
                              (i + 1 == n || correlation[i] >= correlation[i + 1]);
            const bool elsewhere = at + kSamePlaceFrames < bestAt || at > bestAt + kSamePlaceFrames;
            if (peak && elsewhere && correlation[i] >= kMatchCorrelation) {
                splice.repeats = true;
                return splice;
            }
        }
    }
    splice.matched = true;
    splice.from = bestAt * channels;
    splice.overlap = splice.from > firstLoud ? splice.from - firstLoud : 0;
    return splice;
}
