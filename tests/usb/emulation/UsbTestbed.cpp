// SPDX-License-Identifier: MIT
#include "UsbTestbed.h"

// umockdev.h and glib are C headers with C-style casts in their macros; only their functions are used.
#include <sys/ioctl.h>
#include <umockdev.h>
// <sys/ioctl.h> must come first: the usbdevfs header uses its _IO macros without including it.
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace vondrel::usbemu {
namespace {

// Keeps a GObject reference for the life of this object.
template <typename T>
class GRef {
  public:
    GRef() = default;
    explicit GRef(T* object) : object_(object) {}
    // A reference of its own to an object that the caller holds.
    static GRef share(T* object) { return GRef(static_cast<T*>(g_object_ref(object))); }
    ~GRef() { reset(); }
    GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GRef& operator=(GRef&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;

    static GRef adopt(T* object) { return GRef(object); }
    T* get() const { return object_; }

  private:
    void reset() {
        if (object_ != nullptr) {
            g_object_unref(object_);
            object_ = nullptr;
        }
    }
    T* object_ = nullptr;
};

usbdevfs_urb& urbOf(UMockdevIoctlData* data) {
    return *reinterpret_cast<usbdevfs_urb*>(data->data);
}

// Answers the usbdevfs requests on one device node. umockdev calls it on its one worker thread for
// every device, one request at a time. The control transfers of an URB are answered on a thread of the
// device's own, so that a device that takes its time to answer delays neither the other devices nor
// their reaps: boards on ports of their own answer in parallel. The submit completes once the device has
// answered, so that the URB is reapable by then. unplug() and cutOff() come from the test's thread, hence
// the mutex.
class UsbdevfsHandler {
  public:
    explicit UsbdevfsHandler(EmulatedFunction& function)
        : function_(function), answering_([this] { answerSubmits(); }) {}

    ~UsbdevfsHandler() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        submitted_.notify_one();
        answering_.join();
    }
    UsbdevfsHandler(const UsbdevfsHandler&) = delete;
    UsbdevfsHandler& operator=(const UsbdevfsHandler&) = delete;

    void cutOff() {
        std::lock_guard lock(mutex_);
        disconnect();
    }

    std::vector<unsigned long> unhandled() const {
        std::lock_guard lock(mutex_);
        return unhandled_;
    }

    // The "handle-ioctl" signal of the node's UMockdevIoctlBase.
    static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        static_cast<UsbdevfsHandler*>(self)->handle(client);
        return TRUE;
    }

    // Its "client-vanished" signal: a file handle on the node was closed. Its URBs go with it, as the
    // kernel frees them; kept, they would be reaped by a later handle that umockdev happens to give the
    // same address.
    static void onClientVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        static_cast<UsbdevfsHandler*>(self)->forget(client);
    }

  private:
    void forget(UMockdevIoctlClient* client) {
        std::lock_guard lock(mutex_);
        const auto owned = [client](const Urb& urb) { return urb.owner == client; };
        std::erase_if(reapable_, owned);
        std::erase_if(inFlight_, owned);
    }

    void handle(UMockdevIoctlClient* client) {
        std::lock_guard lock(mutex_);
        const unsigned long request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        if (gone_) {
            // What the kernel answers on a file handle whose device has been disconnected; URBs that
            // were in flight can still be reaped (USBDEVFS_CAP_REAP_AFTER_DISCONNECT).
            if ((request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) && hasReapable(client)) {
                reap(client, arg);
            } else {
                umockdev_ioctl_client_complete(client, -1, ENODEV);
            }
            return;
        }
        switch (request) {
            case USBDEVFS_GET_CAPABILITIES: {
                GRef<UMockdevIoctlData> caps = GRef<UMockdevIoctlData>::adopt(
                    umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr));
                const std::uint32_t capabilities = USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
                std::memcpy(caps.get()->data, &capabilities, sizeof capabilities);
                umockdev_ioctl_client_complete(client, 0, 0);
                return;
            }
            case USBDEVFS_CLAIMINTERFACE:
            case USBDEVFS_RELEASEINTERFACE:
            case USBDEVFS_SETINTERFACE:
            case USBDEVFS_SETCONFIGURATION:
            case USBDEVFS_DISCONNECT_CLAIM:
            case USBDEVFS_CLEAR_HALT:
            case USBDEVFS_RESET:
                umockdev_ioctl_client_complete(client, 0, 0);
                return;
            case USBDEVFS_GETDRIVER:
                // No kernel driver is bound to any interface of an emulated device.
                umockdev_ioctl_client_complete(client, -1, ENODATA);
                return;
            case USBDEVFS_SUBMITURB:
                submit(client, arg);
                return;
            case USBDEVFS_REAPURB:
            case USBDEVFS_REAPURBNDELAY:
                reap(client, arg);
                return;
            case USBDEVFS_DISCARDURB:
                discard(client, arg);
                return;
            default:
                unhandled_.push_back(request);
                umockdev_ioctl_client_complete(client, -1, ENOTTY);
                return;
        }
    }

    // An URB and the file handle (umockdev client) that submitted it.
    struct Urb {
        UMockdevIoctlClient* owner;
        GRef<UMockdevIoctlData> data;
    };

    // An URB whose control transfer the device has yet to answer, and the submit that waits for it.
    struct Submit {
        GRef<UMockdevIoctlClient> client;
        GRef<UMockdevIoctlData> urbData;
        std::uint8_t* bytes;  // the URB's buffer: the SETUP packet, then the data stage
        SetupPacket setup;
        std::size_t dataLength;
    };

    // With the lock held.
    void submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
        GRef<UMockdevIoctlData> urbData = GRef<UMockdevIoctlData>::adopt(
            umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr));
        if (urbData.get() == nullptr) {
            // The URB cannot be read from the program that submitted it: that program has ended (killed
            // in the middle of its request), and nothing is left to answer.
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return;
        }
        usbdevfs_urb& urb = urbOf(urbData.get());
        if (urb.type != USBDEVFS_URB_TYPE_CONTROL || (urb.endpoint & 0x7Fu) != 0 || urb.buffer_length < 8) {
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return;
        }
        const auto length = static_cast<std::size_t>(urb.buffer_length);
        // The buffer is owned by urbData, which writes it back to the client with the URB.
        UMockdevIoctlData* buffer =
            umockdev_ioctl_data_resolve(urbData.get(), offsetof(usbdevfs_urb, buffer), length, nullptr);
        if (buffer == nullptr) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return;
        }
        std::uint8_t* bytes = buffer->data;
        SetupPacket setup;
        setup.bmRequestType = bytes[0];
        setup.bRequest = bytes[1];
        setup.wValue = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
        setup.wIndex = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
        setup.wLength = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
        const std::size_t dataLength = std::min<std::size_t>(setup.wLength, length - 8);
        submits_.push_back(
            {GRef<UMockdevIoctlClient>::share(client), std::move(urbData), bytes, setup, dataLength});
        submitted_.notify_one();
    }

    // The device's own thread: answers the submitted URBs in order.
    void answerSubmits() {
        std::unique_lock lock(mutex_);
        while (true) {
            submitted_.wait(lock, [this] { return stopping_ || !submits_.empty(); });
            if (stopping_) {
                return;
            }
            Submit next = std::move(submits_.front());
            submits_.pop_front();
            const std::span<const std::uint8_t> dataOut =
                next.setup.deviceToHost() ? std::span<const std::uint8_t>{}
                                          : std::span<const std::uint8_t>(next.bytes + 8, next.dataLength);
            // Unlocked while the device takes its time: cutOff() may come meanwhile.
            lock.unlock();
            ControlReply reply = function_.control(next.setup, dataOut);
            lock.lock();
            if (gone_) {
                // Accepted before the disconnect: ends as every URB in flight did then.
                reply.outcome = ControlReply::Outcome::NoAnswer;
            }
            complete(next, std::move(reply));
            if (gone_ && !inFlight_.empty()) {
                disconnect();
            }
            umockdev_ioctl_client_complete(next.client.get(), 0, 0);
        }
    }

    // With the lock held.
    void complete(Submit& submit, ControlReply reply) {
        usbdevfs_urb& urb = urbOf(submit.urbData.get());
        switch (reply.outcome) {
            case ControlReply::Outcome::Complete: {
                std::size_t sent = submit.dataLength;
                if (submit.setup.deviceToHost()) {
                    sent = std::min(reply.data.size(), submit.dataLength);
                    std::copy_n(reply.data.begin(), sent, submit.bytes + 8);
                }
                urb.status = 0;
                urb.actual_length = static_cast<int>(sent);
                reapable_.push_back({submit.client.get(), std::move(submit.urbData)});
                break;
            }
            case ControlReply::Outcome::Stall:
                urb.status = -EPIPE;
                urb.actual_length = 0;
                reapable_.push_back({submit.client.get(), std::move(submit.urbData)});
                break;
            case ControlReply::Outcome::NoAnswer:
                inFlight_.push_back({submit.client.get(), std::move(submit.urbData)});
                break;
            case ControlReply::Outcome::Gone:
                // Accepted, but the device drops off the bus before it answers.
                inFlight_.push_back({submit.client.get(), std::move(submit.urbData)});
                disconnect();
                break;
        }
    }

    bool hasReapable(UMockdevIoctlClient* client) const {
        return std::any_of(reapable_.begin(), reapable_.end(),
                           [client](const Urb& urb) { return urb.owner == client; });
    }

    // Each file handle reaps its own URBs only, as from the kernel.
    void reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
        const auto found = std::find_if(reapable_.begin(), reapable_.end(),
                                        [client](const Urb& urb) { return urb.owner == client; });
        if (found == reapable_.end()) {
            umockdev_ioctl_client_complete(client, -1, EAGAIN);
            return;
        }
        GRef<UMockdevIoctlData> target =
            GRef<UMockdevIoctlData>::adopt(umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr));
        GRef<UMockdevIoctlData> urbData = std::move(found->data);
        reapable_.erase(found);
        if (target.get() == nullptr) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);  // the program that reaps has ended
            return;
        }
        // The reaped pointer must be the client's own URB address: set_ptr writes it back as such.
        umockdev_ioctl_data_set_ptr(target.get(), 0, urbData.get());
        umockdev_ioctl_client_complete(client, 0, 0);
    }

    void discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
        // DISCARDURB takes the URB's address itself, not a pointer to it.
        const gulong address = *reinterpret_cast<const gulong*>(arg->data);
        const auto found =
            std::find_if(inFlight_.begin(), inFlight_.end(), [client, address](const Urb& urb) {
                return urb.owner == client && urb.data.get()->client_addr == address;
            });
        if (found == inFlight_.end()) {
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return;
        }
        // A cancelled URB is reaped with status -ENOENT, as the kernel reports an unlinked URB.
        finish(*found, -ENOENT);
        inFlight_.erase(found);
        umockdev_ioctl_client_complete(client, 0, 0);
    }

    // Ends an URB that is in flight with a status, and makes it reapable. Its data went back to the
    // client when it was submitted; the update sends the new status at the reap.
    void finish(Urb& urb, int status) {
        usbdevfs_urb ended = urbOf(urb.data.get());
        ended.status = status;
        ended.actual_length = 0;
        umockdev_ioctl_data_update(urb.data.get(), 0, reinterpret_cast<guint8*>(&ended), sizeof ended);
        reapable_.push_back(std::move(urb));
    }

    // The kernel's part of a disconnect: every URB in flight ends with -ESHUTDOWN, and later requests
    // fail with ENODEV. (The kernel also signals POLLERR on the file handle, which the emulated node
    // cannot; reaping after the disconnect is what lets libusb learn of it here.)
    void disconnect() {
        gone_ = true;
        for (Urb& urb : inFlight_) {
            finish(urb, -ESHUTDOWN);
        }
        inFlight_.clear();
    }

    EmulatedFunction& function_;
    mutable std::mutex mutex_;
    std::condition_variable submitted_;
    std::deque<Submit> submits_;
    bool stopping_ = false;
    bool gone_ = false;
    std::deque<Urb> reapable_;
    std::vector<Urb> inFlight_;
    std::vector<unsigned long> unhandled_;
    std::thread answering_;  // last: starts when every member above is ready
};

std::string threeDigits(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%03u", value);
    return text;
}

}  // namespace

struct UsbTestbed::Impl {
    struct Device {
        std::string sysPath;
        std::string devNode;
        std::unique_ptr<UsbdevfsHandler> handler;
        GRef<UMockdevIoctlBase> ioctl;
    };

    GRef<UMockdevTestbed> testbed;
    std::map<Slot, Device> devices;
    Slot nextSlot = 0;
};

UsbTestbed::UsbTestbed() : impl_(std::make_unique<Impl>()) {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr || std::strstr(preload, "libumockdev-preload") == nullptr) {
        throw std::runtime_error(
            "the umockdev preload library is not loaded; start the program through "
            "reexecWithUmockdevPreload");
    }
    impl_->testbed = GRef<UMockdevTestbed>::adopt(umockdev_testbed_new());
}

UsbTestbed::~UsbTestbed() {
    for (auto& [slot, device] : impl_->devices) {
        umockdev_testbed_detach_ioctl(impl_->testbed.get(), device.devNode.c_str(), nullptr);
    }
}

UsbTestbed::Slot UsbTestbed::plug(EmulatedFunction& function, std::uint8_t bus, std::uint8_t address) {
    const std::string devNode = "/dev/bus/usb/" + threeDigits(bus) + "/" + threeDigits(address);
    const std::string sysPath =
        "/sys/devices/usb" + std::to_string(bus) + "/" + std::to_string(bus) + "-" + std::to_string(address);
    const std::vector<std::uint8_t> descriptors = function.descriptors();
    if (descriptors.size() < 18 + 9) {
        throw std::invalid_argument("an emulated USB device needs a device and a configuration descriptor");
    }
    // One record in umockdev's device description format, so that the udev "add" event goes out only
    // when every attribute is in place: a hot-plug watcher reads the descriptors as soon as it hears it.
    // "N:" creates the device node that libusb opens; "H:" is a binary attribute in hex; text attributes
    // end in a newline as the kernel writes them.
    std::string record = "P: " + sysPath.substr(4) + "\nN: " + devNode.substr(5) + "\nE: SUBSYSTEM=usb\n" +
                         "E: DEVTYPE=usb_device\nE: DEVNAME=" + devNode + "\nE: BUSNUM=" + threeDigits(bus) +
                         "\nE: DEVNUM=" + threeDigits(address) + "\nA: busnum=" + std::to_string(bus) +
                         "\\n\nA: devnum=" + std::to_string(address) +
                         "\\n\nA: bConfigurationValue=" + std::to_string(descriptors[18 + 5]) +
                         "\\n\nA: speed=12\\n\nH: descriptors=";
    for (std::uint8_t byte : descriptors) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        record += hex;
    }
    record += "\n";
    UMockdevTestbed* testbed = impl_->testbed.get();
    GError* error = nullptr;
    const std::string path = sysPath;

    // The node answers before the "add" event goes out: a watcher in another process opens the device
    // as soon as it hears of it, and its preload finds no node to talk to until the handler is attached.
    Impl::Device device;
    device.sysPath = path;
    device.devNode = devNode;
    device.handler = std::make_unique<UsbdevfsHandler>(function);
    device.ioctl = GRef<UMockdevIoctlBase>::adopt(umockdev_ioctl_base_new());
    g_signal_connect_data(device.ioctl.get(), "handle-ioctl",
                          reinterpret_cast<GCallback>(&UsbdevfsHandler::onIoctl), device.handler.get(),
                          nullptr, GConnectFlags{});
    g_signal_connect_data(device.ioctl.get(), "client-vanished",
                          reinterpret_cast<GCallback>(&UsbdevfsHandler::onClientVanished),
                          device.handler.get(), nullptr, GConnectFlags{});
    if (!umockdev_testbed_attach_ioctl(testbed, devNode.c_str(), device.ioctl.get(), &error)) {
        const std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev could not attach the usbdevfs handler: " + message);
    }
    if (!umockdev_testbed_add_from_string(testbed, record.c_str(), &error)) {
        const std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        umockdev_testbed_detach_ioctl(testbed, devNode.c_str(), nullptr);
        throw std::runtime_error("umockdev could not add the emulated USB device " + devNode + ": " +
                                 message);
    }
    const Slot slot = impl_->nextSlot++;
    impl_->devices.emplace(slot, std::move(device));
    return slot;
}

void UsbTestbed::cutOff(Slot slot) {
    impl_->devices.at(slot).handler->cutOff();
}

void UsbTestbed::unplug(Slot slot) {
    Impl::Device& device = impl_->devices.at(slot);
    device.handler->cutOff();
    // The udev "remove" event goes out while the device's properties can still be read for it.
    umockdev_testbed_uevent(impl_->testbed.get(), device.sysPath.c_str(), "remove");
    umockdev_testbed_remove_device(impl_->testbed.get(), device.sysPath.c_str());
}

std::string UsbTestbed::rootDir() const {
    gchar* root = umockdev_testbed_get_root_dir(impl_->testbed.get());
    std::string result = root;
    g_free(root);
    return result;
}

std::vector<unsigned long> UsbTestbed::unhandledRequests() const {
    std::vector<unsigned long> all;
    for (const auto& [slot, device] : impl_->devices) {
        const auto requests = device.handler->unhandled();
        all.insert(all.end(), requests.begin(), requests.end());
    }
    return all;
}

}  // namespace vondrel::usbemu
