// SPDX-License-Identifier: MIT
#include "logic/WriteOperation.h"

#include <memory>

#include "flash/Flasher.h"
#include "flash/WritePlan.h"
#include "logic/OperationScope.h"
#include "logic/Reporting.h"
#include "srec/S19Reader.h"

namespace logic {
namespace {

// The reader's format faults, each in a modal error box.
class ErrorBoxFaults final : public srec::FaultReporter {
  public:
    explicit ErrorBoxFaults(WindowPort& window) : window_(window) {}
    void showFault(const std::string& message) override { window_.showErrorBox(message); }

  private:
    WindowPort& window_;
};

}  // namespace

void WriteOperation::BtnWriteClick() {
    KeptLines& window = context_.window;
    if (!sectorTickedOrSaySo(window)) {
        return;
    }
    OperationScope scope(context_);
    if (!scope.openSelectedDevice()) {
        return;
    }
    std::optional<std::string> fileName = window.runOpenDialog();
    if (!fileName) {
        showMessages(window, "Error: Cannot open the S19 file.");
        return;
    }
    auto image = std::make_unique<srec::FlashImage>();
    ErrorBoxFaults faults(window);
    if (!srec::ReadS19File(*image, *fileName, faults)) {
        showMessages(window, "Error: Cannot read the S19 file.");
        return;
    }
    const std::vector<device::SectorRange> sectors = tickedSectors(window, context_.state);
    flash::Flasher flasher(context_.session, context_.clock, context_.reporter);
    const flash::WriteOutcome outcome = flasher.write(flash::planWrite(sectors, *image), *image);
    context_.reporter.showWriteEnd(outcome);
    if (outcome.end == flash::End::Completed && outcome.eraseFailed.empty()) {
        scope.succeeded();
    }
}

}  // namespace logic
