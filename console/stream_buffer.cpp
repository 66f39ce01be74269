#include "console/stream_buffer.h"

namespace quilby {

std::optional<StreamBuffer::Failure> StreamBuffer::flush() {
  std::optional<Failure> failure;
  if (size_ != 0) {
    const WriteResult result = platform_.write_output(bytes_.data(), size_);
    if (result.error != 0) {
      CodeLocation where = first_;
      for (std::size_t i = 0; i < mark_count_ && marks_[i].start <= result.written; ++i) {
        where = marks_[i].where;
      }
      failure = Failure{result.error, where};
    }
  }
  size_ = 0;
  mark_count_ = 0;
  first_ = current_;
  return failure;
}

}  // namespace quilby
