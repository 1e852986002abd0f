// SPDX-License-Identifier: MIT
#pragma once

#include <nlohmann/json.hpp>

#include "BoardResult.h"

namespace cli {

// A board's result as the JSON object of its result event.
nlohmann::ordered_json resultJson(const BoardResult& result);

}  // namespace cli
