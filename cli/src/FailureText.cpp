// SPDX-License-Identifier: MIT
#include "FailureText.h"

#include <array>

#include "LibraryCodes.h"

namespace cli {
namespace {

// Appended to the texts for a missing answer and for a wrong state, where running again or
// resetting the board may help. A failed call carries the library's own remedy instead, and an
// unreasonable wait has its own advice.
constexpr const char* kTryAgain = " Run the command again; if it persists, reset the board.";

// The DFU states by number, as USB DFU 1.0 names them.
std::string stateName(std::uint8_t state) {
    static constexpr std::array<const char*, 11> kNames{
        "appIDLE",        "appDETACH",        "dfuIDLE",     "dfuDNLOAD-SYNC",         "dfuDNBUSY",
        "dfuDNLOAD-IDLE", "dfuMANIFEST-SYNC", "dfuMANIFEST", "dfuMANIFEST-WAIT-RESET", "dfuUPLOAD-IDLE",
        "dfuERROR"};
    // Numbers past the eleven names print as a number instead of being read beyond the array: 11
    // gives "state 11".
    return state < kNames.size() ? kNames.at(state) : "state " + std::to_string(state);
}

const char* expectedStates(device::StatusCheck check) {
    switch (check) {
        case device::StatusCheck::Idle:
            return "dfuIDLE";
        case device::StatusCheck::IdleOrDownloadIdle:
            return "dfuIDLE or dfuDNLOAD-IDLE";
        case device::StatusCheck::DownloadBusy:
            return "dfuDNBUSY";
        case device::StatusCheck::DownloadIdle:
            return "dfuDNLOAD-IDLE";
    }
    // Reached only when check holds none of the four cases above; the message then names no
    // expected state.
    return "";
}

}  // namespace

std::string describeFailure(const std::optional<device::Failure>& failure) {
    // An empty optional means that no failure was reported, which is read as the loader not coming
    // back to dfuIDLE.
    if (!failure) {
        return std::string("the loader did not come back to dfuIDLE.") + kTryAgain;
    }
    if (const auto* call = std::get_if<device::CallFailed>(&*failure)) {
        // The library's name, meaning and remedy for the numeric code follow the call's name and
        // the code in eight hex digits.
        LibraryCode code = describeCode(call->result.code);
        return std::string(dfu::nameOf(call->result.call)) + " gave " + hexCode(code.code) + " " + code.name +
               ": " + code.meaning + " " + code.remedy;
    }
    if (const auto* check = std::get_if<device::CheckFailed>(&*failure)) {
        // For example, bState 10 and bStatus 5 under an Idle check gives "the loader answered
        // dfuERROR with status 5 where dfuIDLE with status 0 (OK) was needed." and then the retry
        // advice.
        return "the loader answered " + stateName(check->status.bState) + " with status " +
               std::to_string(check->status.bStatus) + " where " + expectedStates(check->check) +
               " with status 0 (OK) was needed." + kTryAgain;
    }
    // After the two tests above, UnreasonableWait is the alternative left, so it is taken with
    // std::get.
    const auto& wait = std::get<device::UnreasonableWait>(*failure);
    return "the loader asked to wait " + std::to_string(wait.askedMs) + " ms, more than the " +
           std::to_string(wait.limitMs) +
           " ms that any working loader needs: the board is faulty. Check its loader or replace the board.";
}

ExitCode exitCodeOfFailure(const std::optional<device::Failure>& failure) {
    const auto* call = failure ? std::get_if<device::CallFailed>(&*failure) : nullptr;
    // Only a failed library call maps its code to an exit code. A failed state check, an
    // unreasonable wait, or no failure at all counts as OperationFailed.
    return call != nullptr ? exitCodeOf(call->result.code) : ExitCode::OperationFailed;
}

}  // namespace cli
