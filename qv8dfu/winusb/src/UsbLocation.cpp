// SPDX-License-Identifier: MIT
#include "qv8dfu/winusb/UsbLocation.h"

#include <charconv>
#include <string_view>

namespace qv8dfu::winusb {
namespace {

// The three kinds of part that usbLocationOf reads. Each prefix includes its opening parenthesis,
// so numberOf strips the name and the parenthesis in one step.
constexpr std::wstring_view kRootHub = L"USBROOT(";
constexpr std::wstring_view kPort = L"USB(";
constexpr std::wstring_view kFunction = L"USBMI(";

// The parts of a location path, between its '#'s.
std::vector<std::wstring_view> partsOf(std::wstring_view path) {
    // Splitting on '#' keeps empty parts. "A##B" gives "A", "" and "B", and an empty path gives
    // one empty part, which matches no prefix.
    std::vector<std::wstring_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = path.find(L'#', start);
        // For the last part, end is npos, and substr(start, npos) takes everything that is left.
        parts.push_back(path.substr(start, end == std::wstring_view::npos ? end : end - start));
        if (end == std::wstring_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// The decimal number of a part such as "USB(12)" whose name (with its parenthesis) is prefix.
std::optional<unsigned> numberOf(std::wstring_view part, std::wstring_view prefix) {
    // Needs the prefix, a closing parenthesis and at least one character between them. "USB(12)"
    // passes, while "USB()" and "USB(12" do not.
    if (!part.starts_with(prefix) || !part.ends_with(L')') || part.size() == prefix.size() + 1) {
        return std::nullopt;
    }
    // The digits are ASCII: narrowing them keeps their values.
    std::string digits;
    // Only plain decimal digits pass, so signs, spaces and hex are refused before from_chars runs.
    for (wchar_t c : part.substr(prefix.size(), part.size() - prefix.size() - 1)) {
        if (c < L'0' || c > L'9') {
            return std::nullopt;
        }
        digits.push_back(static_cast<char>(c));
    }
    unsigned number = 0;
    // A number too large for unsigned makes from_chars report result_out_of_range, which returns
    // nullopt.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return number;
}

// The position of the root hub's part, if the path has exactly one.
std::optional<std::size_t> rootHubPart(const std::vector<std::wstring_view>& parts) {
    // A second root hub part makes the path ambiguous, so it gives nullopt and not the first
    // match.
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (numberOf(parts[i], kRootHub)) {
            if (found) {
                return std::nullopt;
            }
            found = i;
        }
    }
    return found;
}

// Rebuilds the first count parts with their '#'s, so the root hub text matches the original path
// up to and including its root hub part.
std::wstring joined(const std::vector<std::wstring_view>& parts, std::size_t count) {
    std::wstring text;
    for (std::size_t i = 0; i < count; ++i) {
        text += (i == 0 ? L"" : L"#");
        text += parts[i];
    }
    return text;
}

}  // namespace

// For "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)#USB(2)#USBMI(1)", the root is part 2. rootHub
// becomes the first three parts, and ports becomes {3, 2}. The loop stops at part 5, which is the
// last part and a USBMI one, so the location holds.
std::optional<UsbLocation> usbLocationOf(const std::wstring& locationPath) {
    const std::vector<std::wstring_view> parts = partsOf(locationPath);
    const std::optional<std::size_t> root = rootHubPart(parts);
    if (!root) {
        return std::nullopt;
    }
    UsbLocation location{joined(parts, *root + 1), {}};
    std::size_t i = *root + 1;
    for (; i < parts.size(); ++i) {
        const std::optional<unsigned> port = numberOf(parts[i], kPort);
        if (!port) {
            break;
        }
        // Hub ports count from 1; a hub has at most 255.
        if (*port == 0 || *port > 255) {
            return std::nullopt;
        }
        location.ports.push_back(static_cast<std::uint8_t>(*port));
    }
    const bool endsInFunction = i + 1 == parts.size() && numberOf(parts[i], kFunction).has_value();
    // At least one port is needed. After the ports, only a single trailing USBMI part may follow,
    // and anything else rejects the whole path.
    if (location.ports.empty() || (i != parts.size() && !endsInFunction)) {
        return std::nullopt;
    }
    return location;
}

// Paths are tried in list order, and the first one that parses wins.
std::optional<UsbLocation> usbLocationOf(const std::vector<std::wstring>& locationPaths) {
    for (const std::wstring& path : locationPaths) {
        if (std::optional<UsbLocation> location = usbLocationOf(path)) {
            return location;
        }
    }
    return std::nullopt;
}

// Only a path that ends in its root hub part, such as a root hub's own, names a root hub. The
// whole path is returned, so it compares equal to a UsbLocation's rootHub.
std::optional<std::wstring> rootHubOf(const std::wstring& locationPath) {
    const std::vector<std::wstring_view> parts = partsOf(locationPath);
    const std::optional<std::size_t> root = rootHubPart(parts);
    if (!root || *root + 1 != parts.size()) {
        return std::nullopt;
    }
    return locationPath;
}

// Bus 2 with ports {3, 2} gives "2-3.2": a dash before the first tier, then dots.
std::string portPathText(unsigned bus, const std::vector<std::uint8_t>& ports) {
    std::string text = std::to_string(bus);
    for (std::size_t tier = 0; tier < ports.size(); ++tier) {
        text += (tier == 0 ? '-' : '.') + std::to_string(ports[tier]);
    }
    return text;
}

}  // namespace qv8dfu::winusb
