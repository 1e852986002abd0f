// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <ostream>

#include "DisplayCheck.h"

namespace {

// The rows fill three strings: the first reads as a platform list, setting only the second (":0")
// makes a display available, and so does setting only the third ("wayland-0").
struct Case {
    const char* name;
    app::DisplayEnvironment environment;
    bool available;
};

// Names the case in the test list instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class DisplayCheckTest : public testing::TestWithParam<Case> {};

TEST_P(DisplayCheckTest, KnowsWhetherTheWindowCanOpen) {
    EXPECT_EQ(app::displayAvailable(GetParam().environment), GetParam().available);
}

// An entry that needs no display, such as offscreen or linuxfb, makes a window possible anywhere
// in the list. Without the second and third fields, lists of only xcb or wayland entries are
// refused, even with ":nograb" options or a trailing ';'.
INSTANTIATE_TEST_SUITE_P(Environments, DisplayCheckTest,
                         testing::Values(Case{"nothing", {"", "", ""}, false},
                                         Case{"x11", {"", ":0", ""}, true},
                                         Case{"wayland", {"", "", "wayland-0"}, true},
                                         Case{"xcbWithoutDisplay", {"xcb", "", ""}, false},
                                         Case{"xcbWithOptions", {"xcb:nograb", "", ""}, false},
                                         Case{"waylandListWithoutDisplay", {"wayland;xcb", "", ""}, false},
                                         Case{"waylandEglWithoutDisplay", {"wayland-egl", "", ""}, false},
                                         Case{"offscreen", {"offscreen", "", ""}, true},
                                         Case{"offscreenAfterXcb", {"xcb;offscreen", "", ""}, true},
                                         Case{"framebuffer", {"linuxfb", "", ""}, true},
                                         Case{"trailingSeparator", {"xcb;", "", ""}, false}),
                         [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

}  // namespace
