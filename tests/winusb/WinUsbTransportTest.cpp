// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeWinUsbSystem.h"
#include "qv8dfu/UsbDfu.h"
#include "qv8dfu/winusb/WinUsbTransport.h"

namespace qv8dfu::winusb {
namespace {

// Two root hub location paths. In the tests below, kRootA's devices come out on bus 1 and kRootB's
// on bus 2, whichever order system->hubs lists the two hubs in.
const std::wstring kRootA = L"PCIROOT(0)#PCI(0D00)#USBROOT(0)";
const std::wstring kRootB = L"PCIROOT(0)#PCI(1400)#USBROOT(0)";

// A loader in DFU mode: its device descriptor names vendorId, its configuration has the DFU interface.
FakeDevice loader(const std::wstring& name, std::vector<std::wstring> locationPaths,
                  std::uint16_t vendorId = 0x7A0D) {
    FakeDevice device;
    // Only the name part differs between devices, so ordering by device interface path orders them
    // by name, as "e" before "f" does.
    device.path = L"\\\\?\\usb#vid_7a0d&pid_df11#" + name + L"#{3fe809ab-fb91-4cb5-a643-69670d52366e}";
    device.instanceId = L"USB\\VID_7A0D&PID_DF11\\" + name;
    device.locationPaths = std::move(locationPaths);
    // The vendorId goes into bytes 8 and 9, low byte first. For 0x7A0D that is 0x0D and then 0x7A,
    // which vendorOf reads back.
    device.deviceDescriptor = {18,
                               1,
                               0x00,
                               0x02,
                               0,
                               0,
                               0,
                               64,
                               static_cast<BYTE>(vendorId & 0xFF),
                               static_cast<BYTE>(vendorId >> 8),
                               0x11,
                               0xDF,
                               0x00,
                               0x01,
                               1,
                               2,
                               0,
                               1};
    // configurationDescriptor must hand these bytes back unchanged. The refusal test below
    // replaces them with damaged copies.
    device.configuration = {
        9, 2,    27,   0,    1,    1,    0,    0x80, 50,  // configuration, 27 bytes in all
        9, 4,    0,    0,    0,    0xFE, 0x01, 0x02, 3,   // the DFU interface
        9, 0x21, 0x03, 0xFF, 0x00, 8,    0,    0x00, 0x01};
    // Strings are keyed by {index, language}, and only these two keys exist. Any other lookup,
    // such as index 7 in the string test, finds nothing.
    device.strings[{0, 0}] = {4, 3, 0x09, 0x04};
    device.strings[{2, 0x0409}] = {10, 3, 'B', 0, 'o', 0, 'a', 0, 'r', 0};
    return device;
}

// The test and the transport share one fake system through the shared_ptr. Devices, hubs and
// errors set after construction are therefore seen by the transport on its next call.
class WinUsbTransportTest : public testing::Test {
  protected:
    // EXPECT rather than ASSERT keeps the helper returning, so a failed listing still yields
    // whatever was filled and the test goes on.
    std::vector<DeviceKey> enumerate() {
        std::vector<DeviceKey> devices;
        EXPECT_EQ(transport.enumerate(devices), TransportError::None);
        return devices;
    }

    std::string portPathOf(DeviceKey device) {
        std::string path;
        // "(none)" marks a device with no port path, so that such devices can appear in expected
        // lists next to real paths.
        return transport.portPath(device, path) == TransportError::None ? path : "(none)";
    }

    std::uint16_t vendorOf(DeviceKey device) {
        std::array<std::uint8_t, 18> descriptor{};
        EXPECT_EQ(transport.deviceDescriptor(device, descriptor), TransportError::None);
        // Reassembles the little-endian vendor ID from bytes 8 and 9.
        return static_cast<std::uint16_t>(descriptor[8] | descriptor[9] << 8);
    }

    // A failed open is recorded as a test failure and returns a null connection, which the callers
    // check with ASSERT_NE.
    std::unique_ptr<Connection> open(DeviceKey device, std::uint8_t interfaceNumber = 0) {
        std::unique_ptr<Connection> connection;
        EXPECT_EQ(transport.open(device, interfaceNumber, connection), TransportError::None);
        return connection;
    }

    // Every file and WinUSB handle that the transport was given has been released exactly once.
    void expectEveryHandleReleasedOnce() {
        // Every file the fake opened must appear among the closes. Counting those against
        // winUsbFrees requires as many distinct WinUSB handles freed as file handles closed.
        EXPECT_EQ(static_cast<int>(system->fileCloses.size()), system->filesOpened);
        EXPECT_EQ(system->winUsbFrees.size(), system->fileCloses.size());
        for (const auto& [handle, closes] : system->fileCloses) {
            EXPECT_EQ(closes, 1) << "file handle " << handle;
        }
        for (const auto& [handle, frees] : system->winUsbFrees) {
            EXPECT_EQ(frees, 1) << "WinUSB handle " << handle;
        }
        // SetupAPI device information sets taken during enumeration must also be destroyed.
        EXPECT_EQ(system->deviceInfoSetsLeftOpen(), 0);
    }

    // Declared before transport so that it is constructed first, since transport is built from it.
    std::shared_ptr<FakeWinUsbSystem> system = std::make_shared<FakeWinUsbSystem>();
    WinUsbTransport transport{system};
};

TEST_F(WinUsbTransportTest, DevicesComeInPortOrderThenPathOrder) {
    // The hubs are listed out of bus order on purpose. The third path lies under kRootA's port 4.
    system->hubs = {kRootB, kRootA, kRootA + L"#USB(4)"};  // the last is an external hub
    // "e" has a location path under no listed hub and "f" has none, so neither gets a port. Paths
    // read bus-port, with a dot for each further hub: kRootA#USB(4)#USB(1) gives "1-4.1".
    system->devices = {loader(L"e", {L"ACPI(_SB_)#ACPI(PCI0)"}),   loader(L"d", {kRootB + L"#USB(1)"}),
                       loader(L"c", {kRootA + L"#USB(4)#USB(2)"}), loader(L"b", {kRootA + L"#USB(4)#USB(1)"}),
                       loader(L"a", {kRootA + L"#USB(2)"}),        loader(L"f", {})};
    std::vector<std::string> paths;
    for (DeviceKey device : enumerate()) {
        paths.push_back(portPathOf(device));
    }
    // The devices without a USB port come last, by device interface path ("e" before "f").
    EXPECT_EQ(paths, (std::vector<std::string>{"1-2", "1-4.1", "1-4.2", "2-1", "(none)", "(none)"}));
    // Enumeration alone opens files to read descriptors, and all of them must be released.
    expectEveryHandleReleasedOnce();
}

TEST_F(WinUsbTransportTest, BusNumbersFollowTheSystemsRootHubsNotTheListedDevices) {
    system->hubs = {kRootA, kRootB};
    system->devices = {loader(L"a", {kRootB + L"#USB(3)"})};
    // The only device sits on kRootB, yet it is still numbered bus 2, because kRootA takes bus 1.
    EXPECT_EQ(portPathOf(enumerate().front()), "2-3");
}

TEST_F(WinUsbTransportTest, KeysStayWithTheirDevicesAndNeverPassToAnother) {
    system->devices = {loader(L"a", {kRootA + L"#USB(1)"}, 0x1111),
                       loader(L"b", {kRootA + L"#USB(2)"}, 0x2222)};
    // Two listings with nothing changed must return the same keys in the same order.
    const std::vector<DeviceKey> first = enumerate();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(enumerate(), first);

    // a leaves and c arrives on its port: c takes a's place in the order, not its key.
    system->unplug(system->devices[0].path);
    // "c" reuses port 1, so it sorts first. It must get a fresh key, and a's old key must now
    // answer NoDevice.
    system->devices.push_back(loader(L"c", {kRootA + L"#USB(1)"}, 0x3333));
    const std::vector<DeviceKey> second = enumerate();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(second[0], first[0]);
    EXPECT_EQ(second[1], first[1]);
    EXPECT_EQ(vendorOf(second[0]), 0x3333);
    std::array<std::uint8_t, 18> descriptor{};
    EXPECT_EQ(transport.deviceDescriptor(first[0], descriptor), TransportError::NoDevice);

    // b is plugged out and in again between two listings: the same device node, a new arrival.
    system->devices[0].arrival = 2;
    const std::vector<DeviceKey> third = enumerate();
    ASSERT_EQ(third.size(), 2u);
    EXPECT_EQ(third[0], second[0]);
    EXPECT_NE(third[1], second[1]);
    EXPECT_NE(third[1], first[0]);
}

TEST_F(WinUsbTransportTest, ADeviceSeenGoneGetsANewKeyWhereTheSystemGivesNoArrivalTime) {
    system->devices = {loader(L"a", {kRootA + L"#USB(1)"})};
    // With no arrival time, the transport cannot tell a replug from the same device. The only
    // signal left is the connection having seen the device go.
    system->devices[0].arrival.reset();
    const DeviceKey before = enumerate().front();
    auto connection = open(before);
    ASSERT_NE(connection, nullptr);
    // The failed transfer marks the device gone. The next listing then issues a new key, even
    // though the fake device is otherwise unchanged.
    system->devices[0].transferError = ERROR_DEVICE_NOT_CONNECTED;
    std::array<std::uint8_t, 6> status{};
    EXPECT_EQ(connection->controlTransfer({dfu::kRequestTypeIn, dfu::DFU_GETSTATUS, 0, 0, 6}, status).error,
              TransportError::NoDevice);
    // Plugged in again before the next listing.
    system->devices[0].transferError = ERROR_SUCCESS;
    const std::vector<DeviceKey> after = enumerate();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after.front(), before);
}

TEST_F(WinUsbTransportTest, DescriptorsComeWholeAndAreReadOnce) {
    system->devices = {loader(L"a", {kRootA + L"#USB(1)"})};
    const DeviceKey device = enumerate().front();
    std::vector<std::uint8_t> configuration;
    ASSERT_EQ(transport.configurationDescriptor(device, configuration), TransportError::None);
    EXPECT_EQ(configuration, system->devices[0].configuration);
    EXPECT_EQ(vendorOf(device), 0x7A0D);
    // Snapshot of descriptor reads, so that later calls can be shown to come from the cached
    // copies.
    const int reads = system->descriptorReads;

    // Open: WinUSB lets nobody else open the device, and its descriptors are still there.
    auto connection = open(device);
    // While open, the device is still listed under its old key.
    EXPECT_EQ(enumerate(), std::vector<DeviceKey>{device});
    configuration.clear();
    EXPECT_EQ(transport.configurationDescriptor(device, configuration), TransportError::None);
    EXPECT_EQ(configuration, system->devices[0].configuration);
    EXPECT_EQ(vendorOf(device), 0x7A0D);
    // No new descriptor reads happen while the device is held open by WinUSB.
    EXPECT_EQ(system->descriptorReads, reads);
    connection.reset();
    expectEveryHandleReleasedOnce();
}

TEST_F(WinUsbTransportTest, ConfigurationThatIsShorterThanItSaysIsRefused) {
    struct Case {
        const char* what;
        std::vector<BYTE> sent;
    };
    // Each case breaks the header differently. It may be shorter than 9 bytes, carry another
    // descriptor type, claim a total below 9, or claim 40 bytes while only 27 arrive. Every case
    // must be refused with Io.
    const std::vector<Case> cases = {
        {"a header of 5 bytes", {9, 2, 27, 0, 1}},
        {"a header that is no configuration", {9, 4, 27, 0, 1, 1, 0, 0x80, 50}},
        {"wTotalLength below the header", {9, 2, 8, 0, 1, 1, 0, 0x80, 50}},
        {"wTotalLength 40, 27 bytes sent",
         {9,    2,    40,   0, 1, 1,    0,    0x80, 50,   9, 4, 0,    0,   0,
          0xFE, 0x01, 0x02, 3, 9, 0x21, 0x03, 0xFF, 0x00, 8, 0, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        // Resetting the list each round gives every case a fresh device and key.
        system->devices = {loader(L"a", {kRootA + L"#USB(1)"})};
        system->devices[0].configuration = c.sent;
        std::vector<std::uint8_t> configuration;
        EXPECT_EQ(transport.configurationDescriptor(enumerate().front(), configuration), TransportError::Io)
            << c.what;
    }
    // Even refused reads must release their handles.
    expectEveryHandleReleasedOnce();
}

TEST_F(WinUsbTransportTest, StringDescriptorsComeAsSentAndAMissingOneStalls) {
    system->devices = {loader(L"a", {kRootA + L"#USB(1)"})};
    const DeviceKey device = enumerate().front();
    std::vector<std::uint8_t> descriptor;
    ASSERT_EQ(transport.stringDescriptor(device, 2, 0x0409, descriptor), TransportError::None);
    EXPECT_EQ(descriptor, system->devices[0].strings.at({2, 0x0409}));
    // Index 7 does not exist on the fake device, and a missing string is reported as Stall.
    EXPECT_EQ(transport.stringDescriptor(device, 7, 0x0409, descriptor), TransportError::Stall);

    // Through the connection while the device is open.
    auto connection = open(device);
    // Snapshot of opened files. With a connection open, the string request must travel over it
    // rather than through a new file.
    const int files = system->filesOpened;
    ASSERT_EQ(transport.stringDescriptor(device, 0, 0, descriptor), TransportError::None);
    EXPECT_EQ(descriptor, system->devices[0].strings.at({0, 0}));
    EXPECT_EQ(system->filesOpened, files);
    connection.reset();
    expectEveryHandleReleasedOnce();
}

TEST_F(WinUsbTransportTest, TransfersCarryTheSetupPacketAndTheDevicesAnswer) {
    system->devices = {loader(L"a", {kRootA + L"#USB(1)"})};
    system->devices[0].reply = {0, 10, 0, 0, 2, 0};
    auto connection = open(enumerate().front());
    ASSERT_NE(connection, nullptr);
    // open sets the transfer timeout to the count of kControlTransferTimeout.
    EXPECT_EQ(system->transferTimeout, static_cast<ULONG>(kControlTransferTimeout.count()));
    std::array<std::uint8_t, 6> status{};
    const TransferResult result =
        connection->controlTransfer({dfu::kRequestTypeIn, dfu::DFU_GETSTATUS, 0, 0, 6}, status);
    EXPECT_EQ(result.error, TransportError::None);
    EXPECT_EQ(result.transferred, 6u);
    EXPECT_EQ(std::vector<std::uint8_t>(status.begin(), status.end()), system->devices[0].reply);
    // An OUT transfer's payload comes from the buffer, and its length must match the setup
    // packet's 2.
    std::array<std::uint8_t, 2> key{0x12, 0x34};
    EXPECT_EQ(connection->controlTransfer({dfu::kRequestTypeOut, dfu::DFU_DNLOAD, 0xFFFE, 0, 2}, key).error,
              TransportError::None);
    // The fake records each setup packet in order, so entry 1 is the DNLOAD just sent.
    ASSERT_EQ(system->transfers.size(), 2u);
    const WINUSB_SETUP_PACKET& sent = system->transfers[1];
    EXPECT_EQ(sent.RequestType, dfu::kRequestTypeOut);
    EXPECT_EQ(sent.Request, dfu::DFU_DNLOAD);
    EXPECT_EQ(sent.Value, 0xFFFE);
    EXPECT_EQ(sent.Index, 0);
    EXPECT_EQ(sent.Length, 2);

    // A stall is the device's answer, not its departure.
    system->devices[0].transferError = ERROR_GEN_FAILURE;
    EXPECT_EQ(connection->controlTransfer({dfu::kRequestTypeIn, dfu::DFU_GETSTATUS, 0, 0, 6}, status).error,
              TransportError::Stall);
    EXPECT_FALSE(connection->gone());
}

TEST_F(WinUsbTransportTest, UnplugMidRequestEndsTheConnectionQuietly) {
    system->devices = {loader(L"a", {kRootA + L"#USB(1)"})};
    auto connection = open(enumerate().front());
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(connection->gone());
    // This mapping, NoDevice, marks the connection gone, unlike a stall.
    system->devices[0].transferError = ERROR_DEVICE_NOT_CONNECTED;
    std::array<std::uint8_t, 8> block{};
    EXPECT_EQ(connection->controlTransfer({dfu::kRequestTypeIn, dfu::DFU_UPLOAD, 0xE000, 0, 8}, block).error,
              TransportError::NoDevice);
    EXPECT_TRUE(connection->gone());
    // The next request fails at once, without going to the device.
    const std::size_t sent = system->transfers.size();
    EXPECT_EQ(connection->controlTransfer({dfu::kRequestTypeIn, dfu::DFU_UPLOAD, 0xE008, 0, 8}, block).error,
              TransportError::NoDevice);
    // A gone connection answers NoDevice without sending anything to the device.
    EXPECT_EQ(system->transfers.size(), sent);
    // Closing a connection whose device left still succeeds and frees its handles.
    EXPECT_EQ(connection->close(), TransportError::None);
    connection.reset();
    expectEveryHandleReleasedOnce();
}

TEST_F(WinUsbTransportTest, GoneAsksTheSystemNotTheDevice) {
    system->devices = {loader(L"a", {kRootA + L"#USB(1)"})};
    auto connection = open(enumerate().front());
    ASSERT_NE(connection, nullptr);
    // After the unplug, gone must turn true from the system's view alone, with no transfer
    // recorded.
    system->unplug(system->devices[0].path);
    EXPECT_TRUE(connection->gone());
    EXPECT_TRUE(system->transfers.empty());
    EXPECT_EQ(connection->close(), TransportError::None);
    expectEveryHandleReleasedOnce();
}

TEST_F(WinUsbTransportTest, OpenRefusesAnotherInterfaceThanWinUsbHolds) {
    system->devices = {loader(L"a", {kRootA + L"#USB(1)"})};
    // WinUSB holds interface 1. Asking for 0 fails with Other and leaves connection null, and
    // asking for 1 succeeds.
    system->devices[0].interfaceNumber = 1;
    const DeviceKey device = enumerate().front();
    std::unique_ptr<Connection> connection;
    EXPECT_EQ(transport.open(device, 0, connection), TransportError::Other);
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(transport.open(device, 1, connection), TransportError::None);
    EXPECT_NE(connection, nullptr);
    connection.reset();
    expectEveryHandleReleasedOnce();
}

TEST_F(WinUsbTransportTest, CloseReleasesBothHandlesOnce) {
    system->devices = {loader(L"a", {kRootA + L"#USB(1)"})};
    auto connection = open(enumerate().front());
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->close(), TransportError::None);
    // The first close releases the file handle at once, before the connection is destroyed.
    EXPECT_EQ(system->fileCloses.size(), 1u);
    // A second close is a no-op returning None. The later reset and handle check prove that
    // nothing is released twice.
    EXPECT_EQ(connection->close(), TransportError::None);
    connection.reset();
    expectEveryHandleReleasedOnce();
    // Closed: the device opens again.
    EXPECT_NE(open(enumerate().front()), nullptr);
}

TEST_F(WinUsbTransportTest, ADeviceThatIsOpenElsewhereIsBusy) {
    system->devices = {loader(L"a", {kRootA + L"#USB(1)"})};
    const DeviceKey device = enumerate().front();
    auto first = open(device);
    std::unique_ptr<Connection> second;
    // While the first connection is open, a second open of the same device reports Busy.
    EXPECT_EQ(transport.open(device, 0, second), TransportError::Busy);
}

TEST_F(WinUsbTransportTest, HotplugIsLeftToTheSystemsOwnNotifications) {
    int calls = 0;
    // startHotplug succeeds, but the callback must never run even as devices arrive and leave.
    EXPECT_EQ(transport.startHotplug([&](HotplugEvent) { ++calls; }), TransportError::None);
    system->devices = {loader(L"a", {kRootA + L"#USB(1)"})};
    enumerate();
    system->unplug(system->devices[0].path);
    enumerate();
    transport.stopHotplug();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace qv8dfu::winusb
