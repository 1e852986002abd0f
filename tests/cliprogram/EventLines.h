// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

// The program's JSON lines as a test waits for them.
namespace cliprogram {

using Json = nlohmann::json;

// A line of standard output as its JSON event; a discarded value when it is not JSON.
Json eventOf(const std::string& line);

// A matcher for the JSON line of an event of this kind that satisfies `also`.
std::function<bool(const std::string&)> event(
    const std::string& kind, std::function<bool(const Json&)> also = [](const Json&) { return true; });

}  // namespace cliprogram
