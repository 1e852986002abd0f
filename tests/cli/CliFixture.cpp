#include "CliFixture.h"

#include <sstream>

#include "cli/Program.h"
#include "srec/S19Writer.h"

namespace clitest {

std::vector<Json> CliRun::events() const {
    std::vector<Json> events;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        Json event = Json::parse(line, nullptr, false);
        EXPECT_TRUE(event.is_object() && event.contains("event")) << "not a JSON event: " << line;
        events.push_back(event);
    }
    return events;
}

std::vector<Json> CliRun::events(const std::string& kind) const {
    std::vector<Json> found;
    for (const Json& event : events()) {
        if (event.value("event", "") == kind) {
            found.push_back(event);
        }
    }
    return found;
}

Json CliRun::resultOf(const std::string& board) const {
    std::vector<Json> found;
    for (const Json& result : events("result")) {
        if (result["board"] == board) {
            found.push_back(result);
        }
    }
    EXPECT_EQ(found.size(), 1u) << "results of board " << board << " in:\n" << out;
    return found.empty() ? Json() : found.front();
}

CliRun runCli(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"vondrel-cli"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    cli::ProgramEnvironment environment{platform::steadyClock(), false};
    CliRun run;
    run.exitCode = cli::runProgram(argv, out, err, environment);
    run.out = out.str();
    run.err = err.str();
    return run;
}

srec::FlashImage CliTest::firmwareImage(qv8dfu::sim::DeviceId device) const {
    srec::FlashImage image;
    std::vector<std::uint8_t> now = bus.memory(device, 0, image.size());
    std::copy(now.begin(), now.end(), image.begin());
    for (std::uint32_t first : {0xC000u, 0xE000u}) {
        for (std::uint32_t offset = 0; offset < 0x100; ++offset) {
            image[first + offset] = static_cast<std::uint8_t>(offset * 7 + 1);
        }
    }
    return image;
}

std::string CliTest::firmwareFile(qv8dfu::sim::DeviceId device, const std::string& name) {
    std::string path = folder.file(name);
    srec::WriteS19File(firmwareImage(device), path, 0xC000, 0x3000);
    return path;
}

std::string CliTest::recordsFile(const std::string& name, const std::string& records) {
    std::string path = folder.file(name);
    support::writeFile(path, records + "S9030000FC\r\n");
    return path;
}

std::size_t CliTest::downloadCount() const {
    std::size_t count = 0;
    for (const qv8dfu::sim::CallRecord& call : bus.callLog()) {
        count += call.function == qv8dfu::sim::ApiFunction::Dnload ? 1 : 0;
    }
    return count;
}

}  // namespace clitest
