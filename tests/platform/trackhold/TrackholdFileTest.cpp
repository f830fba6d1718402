// Opening and measuring files, and the failure paths that need no sound output.
#include "TrackholdFixtures.h"
#include "trackhold.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using TrackholdFileTest = trackhold_test::TrackholdSession<::testing::Test>;

// Each case writes a tone, probes it, adds it and compares the reported milliseconds with the
// expected ones within the case's tolerance. For example, 2.5 s at 44100 Hz is 110250 frames,
// which is 2500 ms with a tolerance of 0, so the match must be exact.
TEST_F(TrackholdFileTest, DurationOfGeneratedFiles)
{
    struct Case {
        const char* name;
        int format;
        int rate;
        double seconds;
        int64_t expectMs;
        int64_t toleranceMs;
    };
    // WAV lengths are exact; an MP3 carries encoder delay and padding, so its
    // decoded length may differ by a couple of frames of 1152 samples.
    const Case cases[] = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2.5, 2500, 0},
        {"b.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1.0, 1000, 0},
        {"c.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 3.0, 3000, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        ASSERT_TRUE(trackhold_test::WriteTone(path, c.format, c.rate, c.seconds));
        EXPECT_EQ(WM_ProbeFile(path.c_str()), 0);
        const int id = WM_AddFile(path.c_str());
        ASSERT_GE(id, 0);
        // -7 is no valid duration, so a call that reports success without writing the output fails
        // the comparison below.
        int64_t ms = -7;
        EXPECT_EQ(WM_GetMediaDuration(id, &ms), 0);
        EXPECT_NEAR(static_cast<double>(ms), static_cast<double>(c.expectMs), static_cast<double>(c.toleranceMs));
        // Deleting the id drops only the library's entry, and the open check after it proves the
        // file on disk is untouched.
        EXPECT_EQ(WM_DeleteFile(id), 0);
        // The file itself stays where it was.
        std::ifstream still(path);
        EXPECT_TRUE(still.good());
    }
}

// Frames the decoder delivers when it reads the whole file.
int64_t DecodedFrames(const std::string& path, int* rate)
{
    // Counts frames by reading the whole stream with libsndfile, apart from any length the header
    // stores. It returns -1 when the file cannot be opened, and it sets *rate only when the open
    // succeeds.
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    if (!sf)
        return -1;
    *rate = info.samplerate;
    // sf_readf_float counts frames rather than samples, so the buffer holds 4096 frames of every
    // channel; a stereo file needs 8192 floats.
    std::vector<float> buf(4096 * static_cast<size_t>(info.channels));
    int64_t total = 0;
    sf_count_t n;
    // The loop stops at the first read that gives 0 frames, and a short last read still adds its
    // frames.
    while ((n = sf_readf_float(sf, buf.data(), 4096)) > 0)
        total += n;
    sf_close(sf);
    return total;
}

// The recorder writes MP3s without a LAME/Xing tag, for which the stored
// length is only an estimate from the file size; the duration must still be
// what playing the file gives, to the sample.
TEST_F(TrackholdFileTest, Mp3DurationIsWhatDecodingGives)
{
    const std::string wav = dir + "/tone.wav";
    ASSERT_TRUE(trackhold_test::WriteTone(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 7.3));
    const std::string tagged = dir + "/tagged.mp3";
    ASSERT_TRUE(trackhold_test::WriteTone(tagged, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 7.3));
    const std::string untagged = dir + "/untagged.mp3";
    // lame's -t leaves out the tag header, which gives the untagged case the comment above
    // describes. stderr is dropped so only the exit status matters.
    const std::string lame = "lame --quiet -t -b 192 '" + wav + "' '" + untagged + "' 2>/dev/null";
    std::vector<std::string> paths{tagged};
    // Without lame, only the tagged file is checked, and ADD_FAILURE still marks the test failed
    // so the gap shows.
    if (std::system(lame.c_str()) == 0)
        paths.push_back(untagged);
    else
        ADD_FAILURE() << "lame is missing: the untagged case was not checked";

    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        int rate = 0;
        const int64_t frames = DecodedFrames(path, &rate);
        ASSERT_GT(frames, 0);
        const int id = WM_AddFile(path.c_str());
        ASSERT_GE(id, 0);
        int64_t ms = -1;
        EXPECT_EQ(WM_GetMediaDuration(id, &ms), 0);
        // Truncating integer division: 322000 decoded frames at 44100 Hz give 322000000 / 44100 =
        // 7301 ms, not 7302.
        EXPECT_EQ(ms, frames * 1000 / rate);
        WM_DeleteFile(id);
    }
}

TEST_F(TrackholdFileTest, UnreadableFilesAreNegativeIds)
{
    const std::string garbage = dir + "/garbage.mp3";
    {
        std::ofstream out(garbage, std::ios::binary);
        out << "this is not audio at all, just some text bytes";
    }
    const std::string empty = dir + "/empty.wav";
    { std::ofstream out(empty, std::ios::binary); }

    // std::string() is the empty path, which differs from the null pointer checked after the loop;
    // each of the four paths must give a negative result from both calls.
    for (const std::string& path : {dir + "/missing.wav", garbage, empty, std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_LT(WM_AddFile(path.c_str()), 0);
        EXPECT_LT(WM_ProbeFile(path.c_str()), 0);
    }
    EXPECT_LT(WM_AddFile(nullptr), 0);
    EXPECT_LT(WM_ProbeFile(nullptr), 0);
}

TEST_F(TrackholdFileTest, UnknownIdsAndMissingPlayerFailCleanly)
{
    // 1234 is a marker that lets the next check prove the failed call wrote nothing to the output.
    int64_t ms = 1234;
    EXPECT_LT(WM_GetMediaDuration(42, &ms), 0);
    EXPECT_EQ(ms, 1234) << "a failed query leaves the output alone";
    EXPECT_LT(WM_DeleteFile(-1), 0);
    // No player exists here, so the playback calls fail, while changing the volume and destroying
    // the player still return 0.
    EXPECT_LT(WM_CreatePlay(99, nullptr, nullptr), 0);
    EXPECT_LT(WM_Play(), 0);
    EXPECT_LT(WM_Pause(), 0);
    EXPECT_LT(WM_SeekTo(5000), 0);
    EXPECT_EQ(WM_ChangeVolume(50), 0);
    EXPECT_EQ(WM_DestroyPlay(), 0);
}

TEST_F(TrackholdFileTest, IdsAreDistinctAndReleasedByDestroy)
{
    const std::string path = dir + "/a.wav";
    ASSERT_TRUE(trackhold_test::WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 0.2));
    const int a = WM_AddFile(path.c_str());
    const int b = WM_AddFile(path.c_str());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Adding one path twice must still give two separate ids.
    EXPECT_NE(a, b);
    EXPECT_EQ(WM_DeleteFile(a), 0);
    // A second delete of the same id fails because the first one released it.
    EXPECT_LT(WM_DeleteFile(a), 0);
    WM_Destroy();
    int64_t ms = 0;
    // b was never deleted, so its failing query shows that WM_Destroy dropped every id.
    EXPECT_LT(WM_GetMediaDuration(b, &ms), 0);
}

TEST_F(TrackholdFileTest, NoSoundServerMeasuresButCannotPlay)
{
    const std::string path = dir + "/a.wav";
    ASSERT_TRUE(trackhold_test::WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1.0));
    // The old value is kept so it can be restored at the end, because setenv changes the
    // environment for every later test in the process.
    const char* old = std::getenv("PULSE_SERVER");
    const std::string saved = old ? old : "";
    // This points the sound client at a socket under the temporary folder that nothing listens on.
    setenv("PULSE_SERVER", ("unix:" + dir + "/no-such-server").c_str(), 1);

    const int id = WM_AddFile(path.c_str());
    ASSERT_GE(id, 0);
    int64_t ms = 0;
    EXPECT_EQ(WM_GetMediaDuration(id, &ms), 0);
    EXPECT_EQ(ms, 1000);
    // Creating a player fails without the server, yet the duration was already read, so measuring
    // needs no sound output.
    EXPECT_NE(WM_CreatePlay(id, nullptr, nullptr), 0);
    EXPECT_LT(WM_Play(), 0);

    if (old)
        setenv("PULSE_SERVER", saved.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

// Holds each call that Record saw, with its argument, in arrival order; the test using it clears
// it first.
std::vector<std::pair<std::string, long long>> g_calls;
void Record(const char* call, long long argument)
{
    g_calls.emplace_back(call, argument);
}

TEST_F(TrackholdFileTest, TraceHookSeesCallsInOrder)
{
    g_calls.clear();
    // SeekTo has no player here and fails, yet it is still traced; DestroyPlay is recorded with 0
    // as its argument.
    WM_SetTraceHook(Record);
    WM_SeekTo(700);
    WM_ChangeVolume(40);
    WM_DestroyPlay();
    WM_DeleteFile(3);
    WM_SetTraceHook(nullptr);
    // The hook is removed before this call, so WM_Destroy does not appear in the expected list.
    WM_Destroy();
    const std::vector<std::pair<std::string, long long>> expected = {
        {"WM_SeekTo", 700}, {"WM_ChangeVolume", 40}, {"WM_DestroyPlay", 0}, {"WM_DeleteFile", 3}};
    EXPECT_EQ(g_calls, expected);
}

}  // namespace
