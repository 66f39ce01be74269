// The display tests skip themselves (status 77) where the virtual display
// or the key tool is missing; listing them always works.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "window/display/display_harness.h"

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  std::string missing;
  if (!listing && quilby::display::tools_missing(missing)) {
    std::printf("%s is missing (Debian packages xvfb, xdotool, imagemagick): skipped\n",
                missing.c_str());
    return 77;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
