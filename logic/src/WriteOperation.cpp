// SPDX-License-Identifier: MIT
#include "logic/WriteOperation.h"

#include <memory>

#include "flash/Jobs.h"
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

// The Write's steps in the engine's write job: once the device is open, the open dialog and the file,
// which make the plan; at the end, the sectors that could not be written.
class WriteSteps final : public flash::JobSteps<flash::WriteJobOutcome> {
  public:
    WriteSteps(const OperationContext& context, OperationScope& scope, flash::WriteRequest& request)
        : context_(context), scope_(scope), request_(request) {}

    bool beforeWork() override {
        KeptLines& window = context_.window;
        std::optional<std::string> fileName = window.runOpenDialog();
        if (!fileName) {
            showMessages(window, "Error: Cannot open the S19 file.");
            return false;
        }
        ErrorBoxFaults faults(window);
        if (!srec::ReadS19File(*image_, *fileName, faults)) {
            showMessages(window, "Error: Cannot read the S19 file.");
            return false;
        }
        const std::vector<device::SectorRange> sectors = tickedSectors(window, context_.state);
        request_.plan = flash::planWrite(sectors, *image_);
        request_.image = image_.get();
        return true;
    }

    void workEnded(const flash::WriteJobOutcome& outcome) override {
        context_.reporter.showWriteEnd(outcome.write);
        if (outcome.write.end == flash::End::Completed && outcome.write.eraseFailed.empty()) {
            scope_.succeeded();
        }
    }

  private:
    const OperationContext& context_;
    OperationScope& scope_;
    flash::WriteRequest& request_;
    std::unique_ptr<srec::FlashImage> image_ = std::make_unique<srec::FlashImage>();
};

}  // namespace

void WriteOperation::BtnWriteClick() {
    KeptLines& window = context_.window;
    if (!sectorTickedOrSaySo(window)) {
        return;
    }
    OperationScope scope(context_);
    const std::optional<flash::Opener> device = selectedDevice(window);
    if (!device) {
        return;
    }
    flash::WriteRequest request;
    WriteSteps steps(context_, scope, request);
    context_.jobs.write(*device, request, steps);
}

}  // namespace logic
