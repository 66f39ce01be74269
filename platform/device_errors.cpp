#include "platform/device_errors.h"

#include <cerrno>

namespace quilby {

int device_error_number(int errno_value) {
  switch (errno_value) {
    case EACCES: case EPERM: case EROFS: case EBUSY: case ETXTBSY:
      return error_permission_denied;
    case ENXIO: case ENODEV: case ENOENT:
      return error_device_unavailable;
    case EAGAIN: case ETIMEDOUT:
      return error_device_timeout;
#ifdef ENOMEDIUM
    case ENOMEDIUM:
      return error_disk_not_ready;
#endif
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE:
      return error_disk_media;
#endif
    case EIO:
      return error_device_fault;
    // A full disk loses the user's output: it is a failure like any other.
    case ENOSPC: case EDQUOT: case EFBIG:
      return error_disk_full;
    default:
      return error_device_io;
  }
}

}  // namespace quilby
