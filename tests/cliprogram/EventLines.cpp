// SPDX-License-Identifier: MIT
#include "EventLines.h"

namespace cliprogram {

Json eventOf(const std::string& line) {
    // With exceptions turned off, a line that is not JSON gives a discarded value instead of
    // throwing, so a matcher can test any line.
    return Json::parse(line, nullptr, false);
}

std::function<bool(const std::string&)> event(const std::string& kind,
                                              std::function<bool(const Json&)> also) {
    return [kind, also](const std::string& line) {
        const Json parsed = eventOf(line);
        // is_object comes first because value() throws on anything that is not an object, such as
        // the discarded result of a failed parse.
        return parsed.is_object() && parsed.value("event", "") == kind && also(parsed);
    };
}

}  // namespace cliprogram
