#include "apps/aki-deck/byte_source.h"

namespace aki::deck {

bool ByteSource::refill() {
    if (in_ == nullptr || !*in_) return false;
    in_->read(block_.data(), static_cast<std::streamsize>(block_.size()));
    const std::streamsize count = in_->gcount();
    if (in_->bad()) failed_ = true;
    if (count <= 0) return false;
    next_ = block_.data();
    end_ = block_.data() + count;
    return true;
}

}  // namespace aki::deck
