// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "DescribedFunction.h"
#include "UsbTestbed.h"
#include "qv8dfu/usb/UsbTransport.h"

namespace qv8dfu::usb {
namespace {

using vondrel::usbemu::ControlReply;
using vondrel::usbemu::UsbTestbed;

using dfu::DFU_DNLOAD;
using dfu::DFU_GETSTATUS;

// A device in DFU mode whose class requests the test scripts; by default every request succeeds and
// DFU_GETSTATUS reports dfuIDLE.
class ScriptedDfuDevice final : public vondrel::usbemu::DescribedFunction {
  public:
    // The descriptors come from the testbed's DFU-mode set for the given vendor ID; string indices
    // 1 and 2 are the product name and the interface name, so a test can change the product string
    // that index 1 returns.
    explicit ScriptedDfuDevice(std::uint16_t vendorId, std::string product = "Scripted Board")
        : DescribedFunction(vondrel::usbemu::dfuModeDescriptors(vendorId, 0xDF11),
                            {{1, std::move(product)}, {2, "DFU interface"}}) {}

    // Tests swap this out to script each reply. It is read at the moment a request arrives, so a
    // replacement made after the device is plugged in takes effect for later requests.
    std::function<ControlReply(const vondrel::usbemu::SetupPacket&)> reply = [](const auto& setup) {
        if (setup.bRequest == DFU_GETSTATUS) {
            return ControlReply::complete({0x00, 0x00, 0x00, 0x00, 0x02, 0x00});
        }
        return ControlReply::complete();
    };

  protected:
    // Only class requests reach this override; they are passed to whatever reply currently holds,
    // with the data stage left unused.
    ControlReply classRequest(const vondrel::usbemu::SetupPacket& setup,
                              std::span<const std::uint8_t>) override {
        return reply(setup);
    }
};

class UsbTransportTest : public testing::Test {
  protected:
    // The transport starts after the devices of the test have been plugged in, as libusb reads the
    // testbed's sysfs when it starts.
    void startTransport() {
        // This string is filled only when creation fails, and is streamed into the assertion
        // message.
        std::string failure;
        transport = UsbTransport::create(failure);
        ASSERT_NE(transport, nullptr) << failure;
    }

    std::vector<DeviceKey> enumerate() {
        std::vector<DeviceKey> devices;
        EXPECT_EQ(transport->enumerate(devices), TransportError::None);
        return devices;
    }

    // Reads idVendor, the little-endian field at bytes 8 and 9 of the device descriptor. For
    // example, bytes 0x04 and 0x10 give 0x1004, which is how the tests below tell otherwise
    // identical devices apart.
    std::uint16_t vendorOf(DeviceKey device) {
        std::array<std::uint8_t, 18> descriptor{};
        EXPECT_EQ(transport->deviceDescriptor(device, descriptor), TransportError::None);
        return static_cast<std::uint16_t>(descriptor[8] | (descriptor[9] << 8));
    }

    // Returns null when nothing is enumerated or open fails, having already recorded a failure, so
    // callers must check the pointer before using it.
    std::unique_ptr<Connection> openFirst() {
        const std::vector<DeviceKey> devices = enumerate();
        std::unique_ptr<Connection> connection;
        EXPECT_FALSE(devices.empty());
        if (!devices.empty()) {
            EXPECT_EQ(transport->open(devices.front(), 0, connection), TransportError::None);
        }
        return connection;
    }

    // This is declared before transport so that it is constructed first and destroyed last,
    // outliving every connection the transport holds.
    UsbTestbed testbed;
    std::unique_ptr<UsbTransport> transport;
};

// This is the standard GETSTATUS read, reused by the tests that only care how the transfer ends.
const SetupPacket kGetStatus{dfu::kRequestTypeIn, DFU_GETSTATUS, 0, 0, dfu::kStatusLength};

TEST_F(UsbTransportTest, ListsDevicesByBusThenAddressAndKeepsTheirKeys) {
    // Each vendor ID encodes the bus and address the device is plugged into, so the expected order
    // can be read straight from the vendor ID.
    ScriptedDfuDevice onBus2{0x2003}, onBus1High{0x1007}, onBus1Low{0x1004};
    // The plug order differs from the expected listing, so a transport that merely kept insertion
    // order would fail.
    testbed.plug(onBus2, 2, 3);
    const UsbTestbed::Slot middle = testbed.plug(onBus1High, 1, 7);
    testbed.plug(onBus1Low, 1, 4);
    startTransport();

    const std::vector<DeviceKey> before = enumerate();
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(vendorOf(before[0]), 0x1004);
    EXPECT_EQ(vendorOf(before[1]), 0x1007);
    EXPECT_EQ(vendorOf(before[2]), 0x2003);

    testbed.unplug(middle);
    const std::vector<DeviceKey> after = enumerate();
    // The surviving keys must compare equal to the ones handed out before, which shows that the
    // keys identify a device rather than a list position.
    EXPECT_EQ(after, (std::vector<DeviceKey>{before[0], before[2]}));
    std::array<std::uint8_t, 18> descriptor{};
    // A key whose device has gone is reported as NoDevice instead of reaching another device.
    EXPECT_EQ(transport->deviceDescriptor(before[1], descriptor), TransportError::NoDevice);
}

// Two programs (two libusb contexts) on one board at once, as when a second tool looks at a board that
// is open: each file handle gets the answers to its own requests only.
TEST_F(UsbTransportTest, TwoContextsOnOneDeviceEachGetTheirOwnAnswers) {
    ScriptedDfuDevice device(0x7A0D);
    // Each thread sends its own tag as wValue and checks it in answer[0], so a reply delivered to
    // the wrong context shows up as a miss.
    device.reply = [](const vondrel::usbemu::SetupPacket& setup) {
        // The answer tells which request it answers: its wValue.
        const auto tag = static_cast<std::uint8_t>(setup.wValue);
        return ControlReply::complete({tag, tag, tag, tag, tag, tag});
    };
    testbed.plug(device, 1, 2);
    startTransport();
    std::string failure;
    // This is a second, independent transport, created after the plug, that opens the same device
    // through its own context.
    std::unique_ptr<UsbTransport> other = UsbTransport::create(failure);
    ASSERT_NE(other, nullptr) << failure;
    std::unique_ptr<Connection> first = openFirst();
    std::vector<DeviceKey> otherDevices;
    ASSERT_EQ(other->enumerate(otherDevices), TransportError::None);
    ASSERT_EQ(otherDevices.size(), 1u);
    std::unique_ptr<Connection> second;
    ASSERT_EQ(other->open(otherDevices.front(), 0, second), TransportError::None);
    ASSERT_NE(first, nullptr);

    // Many interleaved requests per thread give crossed replies a real chance to appear; a single
    // exchange could pass by luck.
    constexpr int kRequests = 200;
    const auto ask = [](Connection& connection, std::uint8_t tag, int& wrong) {
        for (int i = 0; i < kRequests; ++i) {
            std::array<std::uint8_t, 6> answer{};
            const SetupPacket request{dfu::kRequestTypeIn, DFU_GETSTATUS, tag, 0, 6};
            const TransferResult result = connection.controlTransfer(request, answer);
            // A wrong error, a short transfer or a foreign tag each count as one miss, and all
            // three must stay at zero.
            if (result.error != TransportError::None || result.transferred != 6 || answer[0] != tag) {
                ++wrong;
            }
        }
    };
    int wrongFirst = 0;
    int wrongSecond = 0;
    std::thread firstThread(ask, std::ref(*first), std::uint8_t{0x11}, std::ref(wrongFirst));
    std::thread secondThread(ask, std::ref(*second), std::uint8_t{0x22}, std::ref(wrongSecond));
    firstThread.join();
    secondThread.join();
    EXPECT_EQ(wrongFirst, 0);
    EXPECT_EQ(wrongSecond, 0);
}

TEST_F(UsbTransportTest, GivesTheDescriptorsAsTheDeviceSentThem) {
    ScriptedDfuDevice device{0x7A0D};
    testbed.plug(device, 1, 2);
    startTransport();
    // The emulated byte stream is the device descriptor followed directly by the configuration
    // set, hence the 18-byte split below.
    const std::vector<std::uint8_t> sent = device.descriptors();
    const DeviceKey key = enumerate().at(0);

    std::array<std::uint8_t, 18> deviceDescriptor{};
    ASSERT_EQ(transport->deviceDescriptor(key, deviceDescriptor), TransportError::None);
    EXPECT_TRUE(std::equal(deviceDescriptor.begin(), deviceDescriptor.end(), sent.begin()));

    std::vector<std::uint8_t> configuration;
    ASSERT_EQ(transport->configurationDescriptor(key, configuration), TransportError::None);
    EXPECT_EQ(configuration, std::vector<std::uint8_t>(sent.begin() + 18, sent.end()));
}

TEST_F(UsbTransportTest, ReadsStringDescriptorsRawAndReportsAMissingOneAsStall) {
    ScriptedDfuDevice device{0x7A0D, "Ab"};
    testbed.plug(device, 1, 2);
    startTransport();
    const DeviceKey key = enumerate().at(0);

    std::vector<std::uint8_t> descriptor;
    // Index 0 returns the language ID table, here the single ID 0x0409 in little-endian order,
    // after its length of 4 and descriptor type 3.
    ASSERT_EQ(transport->stringDescriptor(key, 0, 0, descriptor), TransportError::None);
    EXPECT_EQ(descriptor, (std::vector<std::uint8_t>{4, 3, 0x09, 0x04}));
    ASSERT_EQ(transport->stringDescriptor(key, 1, 0x0409, descriptor), TransportError::None);
    // The product "Ab" comes back unconverted as UTF-16LE, so 2 characters give 4 bytes plus the
    // 2-byte header.
    EXPECT_EQ(descriptor, (std::vector<std::uint8_t>{6, 3, 'A', 0, 'b', 0}));
    // No string exists at index 9, so the device stalls, and that is passed through as Stall
    // rather than an empty result.
    EXPECT_EQ(transport->stringDescriptor(key, 9, 0x0409, descriptor), TransportError::Stall);
}

// A DFU device with the descriptors the test gives, which may leave its string requests unanswered;
// every other request is answered as ScriptedDfuDevice answers it.
class DescribedDevice final : public vondrel::usbemu::EmulatedFunction {
  public:
    explicit DescribedDevice(std::vector<std::uint8_t> descriptors) : descriptors_(std::move(descriptors)) {}

    std::vector<std::uint8_t> descriptors() const override { return descriptors_; }

    ControlReply control(const SetupPacket& setup, std::span<const std::uint8_t> dataOut) override {
        // The descriptor type is the high byte of wValue in a GET_DESCRIPTOR request, so this
        // matches string requests of any index and language.
        if (!answersStrings && setup.bRequest == GET_DESCRIPTOR && setup.wValue >> 8 == STRING_DESCRIPTOR) {
            // NoAnswer leaves the request pending, and the host side then has to time it out.
            return {ControlReply::Outcome::NoAnswer, {}};
        }
        return scripted_.control(setup, dataOut);
    }

    bool answersStrings = true;

  private:
    std::vector<std::uint8_t> descriptors_;
    // This is a complete ScriptedDfuDevice that is never plugged in; only its control handling is
    // borrowed.
    ScriptedDfuDevice scripted_{0x7A0D};
};

// Descriptors longer than their standard sizes, with bytes 0xA5 where the standard defines no field.
std::vector<std::uint8_t> longDescriptors() {
    std::vector<std::uint8_t> bytes = vondrel::usbemu::dfuModeDescriptors(0x7A0D, 0xDF11);
    // Truncating keeps only the device descriptor from the standard set, so the hand-built
    // configuration below replaces the rest.
    bytes.resize(kDeviceDescriptorLength);
    const std::vector<std::uint8_t> configuration{
        // configuration descriptor of 12 bytes: 12 + 12 + 9 + 10 = 43 bytes in all, one interface
        12, 0x02, 43, 0, 1, 1, 0, 0x80, 50, 0xA5, 0xA5, 0xA5,
        // interface 0 of 12 bytes: DFU, one endpoint
        12, 0x04, 0, 0, 1, 0xFE, 0x01, 0x02, 2, 0xA5, 0xA5, 0xA5,
        // DFU functional descriptor
        9, 0x21, 0x03, 0xFF, 0x00, 0x08, 0x00, 0x00, 0x01,
        // interrupt IN endpoint of 10 bytes
        10, 0x05, 0x81, 0x03, 8, 0, 10, 0, 0, 0xA5};
    // The result is the device descriptor plus 43 configuration bytes, with wTotalLength at offset
    // 2 matching that sum.
    bytes.insert(bytes.end(), configuration.begin(), configuration.end());
    return bytes;
}

TEST_F(UsbTransportTest, KeepsTheLengthOfDescriptorsLongerThanTheStandard) {
    DescribedDevice device{longDescriptors()};
    testbed.plug(device, 1, 2);
    startTransport();
    std::vector<std::uint8_t> configuration;
    ASSERT_EQ(transport->configurationDescriptor(enumerate().at(0), configuration), TransportError::None);

    // libusb hands over the standard fields only: the bytes it does not know come back as zeros, in
    // their places, so that every descriptor still starts where the one before says.
    const std::vector<std::uint8_t> sent = device.descriptors();
    // Only the 0xA5 filler becomes zero; every length byte and standard field must come back
    // exactly as sent.
    std::vector<std::uint8_t> expected(sent.begin() + kDeviceDescriptorLength, sent.end());
    // No 0xA5 occurs among the configuration bytes except as filler, so this replacement cannot
    // touch a real field.
    std::replace(expected.begin(), expected.end(), std::uint8_t{0xA5}, std::uint8_t{0});
    EXPECT_EQ(configuration, expected);
}

// A string request waits as long as every other control transfer, not libusb's shorter default.
TEST_F(UsbTransportTest, StringDescriptorWaitsTheWholeControlTransferTimeout) {
    DescribedDevice device{vondrel::usbemu::dfuModeDescriptors(0x7A0D, 0xDF11)};
    device.answersStrings = false;
    testbed.plug(device, 1, 2);
    startTransport();
    const DeviceKey key = enumerate().at(0);

    std::vector<std::uint8_t> descriptor;
    const auto start = std::chrono::steady_clock::now();
    // The device never answers, so the only way out is the transport's own timeout.
    EXPECT_EQ(transport->stringDescriptor(key, 1, 0x0409, descriptor), TransportError::Timeout);
    // The elapsed time is a lower bound only; a transfer that gives up early fails here, while a
    // slow one still passes.
    EXPECT_GE(std::chrono::steady_clock::now() - start, kControlTransferTimeout);
}

// How the device answers a DFU request, and what the transport makes of it.
struct TransferCase {
    const char* name;
    ControlReply::Outcome outcome;
    TransportError expected;
};

// The fixture is reused unchanged, with each TransferCase supplying the device's behaviour and the
// error it should map to.
class UsbTransferOutcomeTest : public UsbTransportTest, public testing::WithParamInterface<TransferCase> {};

TEST_P(UsbTransferOutcomeTest, EndsWithTheMatchingTransportError) {
    ScriptedDfuDevice device{0x7A0D};
    // The lambda captures nothing, yet it can still read the case because GetParam is static.
    device.reply = [](const auto&) { return ControlReply{GetParam().outcome, {1, 2, 3, 4, 5, 6}}; };
    testbed.plug(device, 1, 2);
    startTransport();
    std::unique_ptr<Connection> connection = openFirst();
    ASSERT_NE(connection, nullptr);

    std::array<std::uint8_t, 6> status{};
    const TransferResult result = connection->controlTransfer(kGetStatus, status);
    EXPECT_EQ(result.error, GetParam().expected);
    // Payload and length are checked only on success, since failed outcomes give no guarantee
    // about the buffer.
    if (result.error == TransportError::None) {
        EXPECT_EQ(result.transferred, 6u);
        EXPECT_EQ(status, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}));
    }
    EXPECT_EQ(connection->close(), TransportError::None);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, UsbTransferOutcomeTest,
    testing::Values(TransferCase{"Answered", ControlReply::Outcome::Complete, TransportError::None},
                    TransferCase{"Stalled", ControlReply::Outcome::Stall, TransportError::Stall},
                    // The URB is never completed: libusb gives up after the transport's 5 s and
                    // cancels it (DISCARDURB).
                    TransferCase{"NeverAnswered", ControlReply::Outcome::NoAnswer, TransportError::Timeout},
                    TransferCase{"UnpluggedDuringTransfer", ControlReply::Outcome::Gone,
                                 TransportError::NoDevice}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(UsbTransportTest, SendsTheDataStageOfAHostToDeviceRequest) {
    ScriptedDfuDevice device{0x7A0D};
    std::vector<std::uint8_t> received;
    vondrel::usbemu::SetupPacket seen;
    testbed.plug(device, 1, 2);
    startTransport();
    std::unique_ptr<Connection> connection = openFirst();
    ASSERT_NE(connection, nullptr);
    // The reply is installed only after the connection is open, so seen records just the request
    // sent below.
    device.reply = [&seen](const auto& setup) {
        seen = setup;
        return ControlReply::complete();
    };

    std::array<std::uint8_t, 2> key{0xA5, 0x5A};
    // 0x21 is a host-to-device class request to an interface, so the two key bytes form the OUT
    // data stage and wLength must equal their count.
    const TransferResult result = connection->controlTransfer({0x21, DFU_DNLOAD, 0xFFFE, 0, 2}, key);
    EXPECT_EQ(result.error, TransportError::None);
    // For an OUT transfer, transferred counts bytes sent to the device, here both bytes of key.
    EXPECT_EQ(result.transferred, 2u);
    EXPECT_EQ(seen.bmRequestType, 0x21);
    EXPECT_EQ(seen.bRequest, DFU_DNLOAD);
    EXPECT_EQ(seen.wValue, 0xFFFE);
    EXPECT_EQ(seen.wLength, 2);
}

TEST_F(UsbTransportTest, AnUnpluggedDeviceGivesNoDeviceAndClosesCleanly) {
    ScriptedDfuDevice device{0x7A0D};
    const UsbTestbed::Slot slot = testbed.plug(device, 1, 2);
    startTransport();
    const DeviceKey key = enumerate().at(0);
    std::unique_ptr<Connection> connection;
    ASSERT_EQ(transport->open(key, 0, connection), TransportError::None);

    testbed.unplug(slot);
    std::array<std::uint8_t, 6> status{};
    // The open connection sees the unplug on its next transfer, as NoDevice rather than a timeout.
    EXPECT_EQ(connection->controlTransfer(kGetStatus, status).error, TransportError::NoDevice);
    // Closing a connection whose device has gone still succeeds.
    EXPECT_EQ(connection->close(), TransportError::None);
    std::unique_ptr<Connection> again;
    // The stale key cannot be reopened, and the out-parameter stays null on that failure.
    EXPECT_EQ(transport->open(key, 0, again), TransportError::NoDevice);
    EXPECT_EQ(again, nullptr);
}

// Collects what the hot-plug callback reports, from the watcher's thread.
class HotplugLog {
  public:
    HotplugCallback callback() {
        // The lambda captures this, so the log must outlive the hot-plug watcher; the test stops
        // the watcher before log goes out of scope.
        return [this](HotplugEvent event) {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
            changed_.notify_all();
        };
    }
    // The events once there are `count` of them (or what came within a generous bound, for a clear
    // failure instead of a hung test).
    std::vector<HotplugEvent> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate form handles spurious wakeups and events that arrived before the wait
        // started; after 20 s it returns whatever has come, so the comparison fails with a
        // readable list.
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return events_.size() >= count; });
        return events_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<HotplugEvent> events_;
};

TEST_F(UsbTransportTest, ReportsArrivalAndDepartureOfADevice) {
    startTransport();
    HotplugLog log;
    // The watcher starts before any device is plugged in, so the Arrived event has to come from
    // the watcher and not from an initial scan.
    ASSERT_EQ(transport->startHotplug(log.callback()), TransportError::None);
    EXPECT_TRUE(enumerate().empty());

    ScriptedDfuDevice device{0x7A0D};
    const UsbTestbed::Slot slot = testbed.plug(device, 1, 9);
    EXPECT_EQ(log.waitFor(1), std::vector<HotplugEvent>{HotplugEvent::Arrived});
    // Enumeration already lists the device once Arrived has been reported, so the event is not
    // delivered ahead of the device list.
    EXPECT_EQ(enumerate().size(), 1u);

    testbed.unplug(slot);
    EXPECT_EQ(log.waitFor(2), (std::vector<HotplugEvent>{HotplugEvent::Arrived, HotplugEvent::Left}));
    EXPECT_TRUE(enumerate().empty());
    // Stopping explicitly ends the callback's use of log before log is destroyed at scope exit.
    transport->stopHotplug();
}

}  // namespace
}  // namespace qv8dfu::usb
