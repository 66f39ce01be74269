// quilby: converts a time typed in decimal hours into whole hours, minutes
// and seconds. It reads no command line.
#include "platform/posix_platform.h"
#include "runtime/startup.h"

int main() {
  static quilby::PosixPlatform platform;
  quilby::start(platform);
}
