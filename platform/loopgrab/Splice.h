#pragma once

// Where the capture goes on when it changes from one output's monitor to
// another's in the middle of a song. Both hold interleaved 16-bit PCM in the
// capture's format.

#include <cstddef>
#include <vector>

// 16-bit samples within this bound are silence, as the engine counts them.
constexpr int kQuietSample = 10;

// Index of the first loud sample of `bytes` (its sample count when none).
size_t FirstLoud(const std::vector<unsigned char>& bytes);

// Samples of `bytes` up to its last loud one, whole frames (0 when none).
size_t ThroughLastLoud(const std::vector<unsigned char>& bytes, size_t channels);

// Where the new output's sound goes on after the old one's.
struct Splice {
    size_t from = 0;        // sample of `recent` from which it is given on
    bool matched = false;   // the end of the old sound was found in the new
    bool repeats = false;   // not matched because the sound repeats itself
    size_t overlap = 0;     // samples of loud new sound left out as heard before

    // The sample of `recent` (the new output's latest sound) from which it
    // goes on after `given` (what the old output gave). The player's sound
    // reached the new output about when the old one's ended: a moment before
    // (the server starts a moved stream again from what was not yet heard,
    // which the old output may already have given a few milliseconds of), or
    // a moment after (what neither output gave is lost to every listener).
    // So the end of the old sound is looked for in the new, and only sound
    // found there is left out as heard twice; without a sure match the new
    // sound starts at its first loud frame (recent.size() / 2 when it has
    // none), so that nothing heard once is lost.
    static Splice Find(const std::vector<unsigned char>& given, const std::vector<unsigned char>& recent,
                       size_t channels);
};
