#include "console/stream_buffer.h"

#include <algorithm>

namespace quilby {

std::optional<StreamBuffer::Failure> StreamBuffer::flush() {
  std::optional<Failure> failure;
  if (size_ != 0) {
    const WriteResult result = device_ == Device::output
                                   ? platform_.write_output(bytes_.data(), size_)
                                   : platform_.write_printer(bytes_.data(), size_);
    if (result.error == 0 && result.interrupted && result.written < size_) {
      keep_from(result.written);
      return std::nullopt;
    }
    // A device that takes no more without a failure (a write that takes
    // no byte and reports nothing) refused the rest: a failure without an
    // errno, on the stream as on the printer.
    if (result.error != 0 || result.written < size_) {
      CodeLocation where = first_;
      for (std::size_t i = 0; i < mark_count_ && marks_[i].start <= result.written; ++i) {
        where = marks_[i].where();
      }
      failure = Failure{result.error, where};
    }
  }
  discard();
  return failure;
}

// The bytes from `written` on move to the front, each still with its call.
void StreamBuffer::keep_from(std::size_t written) {
  std::size_t first_kept = 0;
  while (first_kept < mark_count_ && marks_[first_kept].start <= written) {
    first_ = marks_[first_kept].where();
    ++first_kept;
  }
  std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(written),
            bytes_.begin() + static_cast<std::ptrdiff_t>(size_), bytes_.begin());
  size_ -= written;
  std::size_t kept = 0;
  for (std::size_t i = first_kept; i < mark_count_; ++i) {
    marks_[kept] = marks_[i];
    marks_[kept++].start -= written;
  }
  mark_count_ = kept;
}

}  // namespace quilby
