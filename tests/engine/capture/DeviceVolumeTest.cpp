/*
 * Tests device listing, default-output switching, volume control and driver setup against the
 * fixture's private sound server. The helpers keep the tests short. CodeOf turns a thrown CError
 * into its code. Record builds a device record from a name alone. DefaultSink reads the server's
 * current default output for failure messages. Each test that moves the default output puts
 * test_out back, so the next test starts from the fixture's own default.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "CError.h"
#include "CWinAudioDeviceEnum.h"
#include "CWinVolume.h"
#include "CaptureTestSupport.h"
#include "PulseSession.h"
#include "SC_DriverSetupImpl.h"

namespace {

// Returns 0 when f returns normally and the CError's code when it throws one; any other exception
// passes on to the test.
int CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CError& e) {
        return e.Code();
    }
    return 0;
}

// The id is left empty, so any lookup made with this record can only go by the name.
AudioDeviceInfo Record(const char* name)
{
    AudioDeviceInfo info;
    SetAudioDeviceInfo(&info, "", name);
    return info;
}

// Gives an empty string when the command fails, because sink is then never written.
std::string DefaultSink()
{
    std::string sink;
    ServerCommand([&](PulseSession& s) { return s.GetDefaults(&sink, nullptr); });
    return sink;
}

TEST(DeviceEnumTest, InputsAreSourcesWithoutMonitorsAndMatchBySubstring)
{
    CWinAudioDeviceEnum devices;
    devices.EnumInputDevice();
    devices.EnumOutputDevice();
    ASSERT_GE(devices.InputDeviceCount(), 1);
    for (int i = 0; i < devices.InputDeviceCount(); ++i) {
        EXPECT_EQ(std::strstr(devices.InputDeviceAt(i)->name, "Monitor"), nullptr) << devices.InputDeviceAt(i)->name;
        // Each input's id is its position as text: the first is "0", the second "1", and so on.
        EXPECT_EQ(std::string(devices.InputDeviceAt(i)->id), std::to_string(i));
    }
    // A shorter name finds the longer one, and a longer name the shorter one.
    for (const char* name : {"Test_Micro", "Test_Microphone", "Test_Microphone (front jack, analogue)"}) {
        int index = devices.FindInputDevice(name);
        EXPECT_STREQ(devices.InputDeviceAt(index)->name, "Test_Microphone") << name;
    }
    EXPECT_EQ(CodeOf([&] { devices.FindInputDevice("No such microphone"); }), kErrInvalidDevice);
    EXPECT_EQ(CodeOf([&] { devices.FindInputDevice("Test_Output"); }), kErrInvalidDevice) << "outputs are not inputs";
    EXPECT_STREQ(devices.OutputDeviceAt(devices.FindOutputDevice("Test_Out"))->name, "Test_Output");
    // The index equal to the count is one past the end, and InputDeviceAt throws for it instead of
    // returning a code.
    EXPECT_THROW(devices.InputDeviceAt(devices.InputDeviceCount()), std::out_of_range);
    EXPECT_EQ(CodeOf([&] { devices.SetDefaultOutputDevice(static_cast<unsigned>(devices.OutputDeviceCount())); }),
              kErrInvalidDevice);
}

TEST(DeviceEnumTest, DefaultOutputRecordAndSwitching)
{
    CWinAudioDeviceEnum devices;
    AudioDeviceInfo def;
    devices.GetDefaultOutputDevice(&def);
    EXPECT_STREQ(def.id, "test_out");
    EXPECT_STREQ(def.name, "Test_Output");
    AudioDeviceInfo input;
    devices.GetDefaultInputDevice(&input);
    EXPECT_STREQ(input.id, "test_in");
    // Making the current default input the default again is still expected to report false.
    EXPECT_FALSE(devices.SetDefaultInputDevice(&input));

    {
        Output48 other;  // becomes the default
        ASSERT_TRUE(other.Ok());
        // Back by the record's server name, then to the other by its description.
        EXPECT_TRUE(devices.SetDefaultOutputDevice(&def));
        // The server answers before its effect shows, so this waits for test_out to be named the
        // default rather than reading it once.
        EXPECT_TRUE(DefaultOutputBecomes("test_out")) << DefaultSink();
        AudioDeviceInfo byName = Record(Output48::kDescription);
        EXPECT_TRUE(devices.SetDefaultOutputDevice(&byName));
        EXPECT_TRUE(DefaultOutputBecomes(Output48::kSink)) << DefaultSink();
        AudioDeviceInfo none = Record("No such output");
        EXPECT_EQ(CodeOf([&] { devices.SetDefaultOutputDevice(&none); }), kErrInvalidDevice);
    }
    // Output48's destructor waits until test_out is the default again, so a single read is enough
    // here.
    EXPECT_EQ(DefaultSink(), "test_out");
}

TEST(DeviceEnumTest, UnreachableServerIsASystemError)
{
    // No server listens at this path, so every connection fails, and each call reports kErrSystem
    // rather than kErrInvalidDevice.
    ScopedServer nowhere("unix:/nonexistent/sonacap/native");
    CWinAudioDeviceEnum devices;
    AudioDeviceInfo info;
    EXPECT_EQ(CodeOf([&] { devices.EnumInputDevice(); }), kErrSystem);
    EXPECT_EQ(CodeOf([&] { devices.EnumOutputDevice(); }), kErrSystem);
    EXPECT_EQ(CodeOf([&] { devices.GetDefaultOutputDevice(&info); }), kErrSystem);
    CWinVolume volume;
    AudioDeviceInfo out = Record("Test_Output");
    EXPECT_EQ(CodeOf([&] { volume.Open(&out, 0); }), kErrSystem);
}

TEST(VolumeTest, EveryLevelRoundTripsAndOutOfRangeIsClamped)
{
    struct Case {
        const char* name;
        int kind;
    };
    // Kind 0 opens an output and kind 1 an input; "Test_Micro" is only part of the microphone's
    // name, so this also checks matching by substring.
    for (Case c : {Case{"Test_Output", 0}, Case{"Test_Micro", 1}}) {
        SCOPED_TRACE(c.name);
        CWinVolume volume;
        AudioDeviceInfo device = Record(c.name);
        volume.Open(&device, c.kind);
        // All 101 levels must read back exactly, so the scaling to the server's volume loses
        // nothing at any step.
        for (int level = 0; level <= 100; ++level) {
            ASSERT_EQ(volume.SetVolume(level), 0);
            ASSERT_EQ(volume.GetVolume(), level);
        }
        volume.SetVolume(150);
        EXPECT_EQ(volume.GetVolume(), 100);
        volume.SetVolume(-5);
        EXPECT_EQ(volume.GetVolume(), 0);

        // Another range maps onto the same scale; an invalid range is ignored.
        volume.SetRange(0, 10);
        // With the range 0 to 10, level 5 is half of it; the empty range 100 to 100 is ignored,
        // and on the range 0 to 100 that half reads back as 50.
        volume.SetVolume(5);
        volume.SetRange(100, 100);
        volume.SetRange(0, 100);
        EXPECT_EQ(volume.GetVolume(), 50);

        EXPECT_EQ(volume.SetMute(true), 0);
        EXPECT_TRUE(volume.GetMute());
        EXPECT_EQ(volume.SetMute(false), 0);
        EXPECT_FALSE(volume.GetMute());
        // Each device is left at full volume for the tests that follow.
        volume.SetVolume(100);
    }
}

TEST(VolumeTest, UnknownOrClosedDevice)
{
    CWinVolume volume;
    AudioDeviceInfo none = Record("No such device");
    EXPECT_EQ(CodeOf([&] { volume.Open(&none, 0); }), kErrInvalidDevice);
    // The monitor of an output is no input.
    AudioDeviceInfo monitor = Record("Monitor of Test_Output");
    EXPECT_EQ(CodeOf([&] { volume.Open(&monitor, 1); }), kErrInvalidDevice);
    // After a failed Open the object acts closed: it reads volume 0, refuses to set a level, and
    // reports no mute.
    EXPECT_EQ(volume.GetVolume(), 0);
    EXPECT_NE(volume.SetVolume(10), 0);
    EXPECT_FALSE(volume.GetMute());
}

TEST(DriverSetupTest, InstallKeepsTheDefaultAndUninstallRemoves)
{
    ISonacapDriverSetup* setup = ISonacapDriverSetup::GetInstance("/opt/sonacap/driver");
    ASSERT_NE(setup, nullptr);
    // A trailing slash is added to the folder that was passed in.
    EXPECT_EQ(static_cast<SC_DriverSetupImpl*>(setup)->DriverDir(), "/opt/sonacap/driver/");
    EXPECT_FALSE(setup->CheckDriverExist(nullptr));
    EXPECT_FALSE(setup->IsDriverDefaultDevice());

    ASSERT_TRUE(setup->Install());
    EXPECT_TRUE(setup->CheckDriverExist(nullptr));
    EXPECT_TRUE(setup->CheckDriverExist("Device"));
    EXPECT_FALSE(setup->CheckDriverExist("2187"));
    // Installing the driver must not take the default output away from test_out.
    EXPECT_TRUE(DefaultOutputBecomes("test_out")) << DefaultSink();
    EXPECT_FALSE(setup->IsDriverDefaultDevice());
    ASSERT_TRUE(setup->Install()) << "a second install is harmless";
    ASSERT_TRUE(SwitchDefaultOutput(SC_DriverSetupImpl::kSinkName));
    EXPECT_TRUE(setup->IsDriverDefaultDevice());

    EXPECT_TRUE(setup->Uninstall());
    std::vector<PulseDevice> sinks;
    // Removal shows a moment after Uninstall answers, so this waits until no sink's description
    // still starts with the virtual device's prefix.
    EXPECT_TRUE(WaitForServer([&](PulseSession& s) {
        return s.ListSinks(&sinks) && std::none_of(sinks.begin(), sinks.end(), [](const PulseDevice& d) {
                   return d.description.find("Tavrel") == 0;
               });
    })) << "the virtual device is gone";
    EXPECT_FALSE(setup->CheckDriverExist(nullptr));
    EXPECT_TRUE(setup->Uninstall()) << "nothing left to remove";
    // Puts the fixture's output back for the next test; the result is not checked.
    SwitchDefaultOutput("test_out");
    ISonacapDriverSetup::Release(setup);
    // Release is expected to accept null without failing.
    ISonacapDriverSetup::Release(nullptr);
}

} // namespace
