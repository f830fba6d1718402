#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "CaptureTestSupport.h"
#include "NoisePlacement.h"
#include "Splice.h"

// Where the capture goes on when the default output changes: the player's
// sound reached the new output a moment before the old one's ended, so a
// stretch was heard on both, or a moment after, so that neither gave it. The
// join leaves out only what it finds was heard before, and never loses sound
// that only one output gave, whether it is a sweep (which looks alike a
// period later) or noise.

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;

struct SpliceCase {
    const char* label;
    bool sweep;         // else pink noise
    int overlap;        // frames heard on both (negative: a moment heard by neither)
    bool altered;       // the new output's copy differs in every sample (resampled)
    bool foundExactly;  // the join finds the place where the old sound ended
};

void PrintTo(const SpliceCase& c, std::ostream* os) { *os << c.label; }

std::vector<unsigned char> Bytes(const std::vector<int16_t>& pcm)
{
    std::vector<unsigned char> bytes(pcm.size() * 2);
    std::memcpy(bytes.data(), pcm.data(), bytes.size());
    return bytes;
}

class SpliceTest : public ::testing::TestWithParam<SpliceCase> {};

TEST_P(SpliceTest, LeavesOutOnlyWhatWasHeardBefore)
{
    const SpliceCase& c = GetParam();
    const double endS = 1.0;  // program time where the old output's sound ends
    NoisePlacement noise(7, 2, kRate, kChannels);
    auto program = [&](double from, double seconds) {
        return c.sweep ? RenderSweep(from, seconds, kRate, kChannels) : noise.Pcm(from, seconds);
    };
    // What the old output gave: its last second of the song, then quiet.
    std::vector<int16_t> given = program(endS - 0.8, 0.8);
    given.resize(given.size() + kRate / 50 * kChannels, 0);
    // The new output: quiet until the player arrives, then the song from
    // where the server started it again.
    const size_t quietFrames = kRate / 10;
    std::vector<int16_t> recent(quietFrames * kChannels, 0);
    const std::vector<int16_t> song = program(endS - static_cast<double>(c.overlap) / kRate, 0.3);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> dither(-20, 20);
    for (int16_t v : song)
        recent.push_back(c.altered ? static_cast<int16_t>(v * 0.7 + dither(random)) : v);

    const std::vector<unsigned char> newBytes = Bytes(recent);
    const Splice splice = Splice::Find(Bytes(given), newBytes, kChannels);
    const size_t firstLoud = FirstLoud(newBytes);
    ASSERT_EQ(firstLoud / kChannels, quietFrames);
    if (c.overlap <= 0) {
        EXPECT_EQ(splice.from, firstLoud) << "nothing heard on both is left out";
        EXPECT_FALSE(splice.matched);
        return;
    }
    // The sample of `recent` where the old output's sound ended.
    const size_t ended = (quietFrames + static_cast<size_t>(c.overlap)) * kChannels;
    EXPECT_LE(splice.from, ended) << "sound only the new output gave is lost";
    EXPECT_GE(splice.from, firstLoud);
    if (c.foundExactly) {
        EXPECT_TRUE(splice.matched);
        EXPECT_EQ(splice.from, ended);
        EXPECT_EQ(splice.overlap, ended - firstLoud);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Joins, SpliceTest,
    // 529 frames are 12 ms, 132 are 3 ms: more and less than the 6 ms the
    // join compares at most.
    ::testing::Values(SpliceCase{"sweep_heard_on_both_longer_than_the_probe", true, 529, false, true},
                      SpliceCase{"sweep_heard_on_both_a_moment", true, 132, false, true},
                      SpliceCase{"sweep_heard_by_neither_a_moment", true, -529, false, false},
                      SpliceCase{"sweep_resampled_heard_on_both", true, 529, true, false},
                      SpliceCase{"noise_resampled_heard_on_both_a_moment", false, 132, true, true},
                      SpliceCase{"noise_resampled_heard_on_both", false, 529, true, true},
                      SpliceCase{"noise_heard_by_neither_a_moment", false, -529, false, false}),
    [](const ::testing::TestParamInfo<SpliceCase>& info) { return std::string(info.param.label); });

} // namespace
