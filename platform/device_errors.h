// How a failed write to an output device is reported to the program: the
// number in the error table for the errno of the failure.
#pragma once

#include "errors/errors.h"

namespace quilby {

int device_error_number(int errno_value);

}  // namespace quilby
