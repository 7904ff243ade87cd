/*
 * Keeps one spare output buffer per thread: taking it leaves the slot empty, and a recycled buffer
 * replaces the spare only when it has larger owned storage within the cap.
 */
#include "common/byte_buffer.hpp"

#include "common/limits.hpp"

namespace ostrel {

namespace {

thread_local ByteBuffer t_spare;

}  // namespace

ByteBuffer take_spare_byte_buffer() noexcept { return std::move(t_spare); }

void recycle_byte_buffer(ByteBuffer&& buffer) noexcept {
    // Storage lent through over() is not the buffer's to keep, so it is never stored; a smaller or
    // equal buffer stays with its caller.
    if (buffer.borrowed() || buffer.capacity() > kSpareBufferBytes || buffer.capacity() <= t_spare.capacity()) return;
    buffer.clear();
    t_spare = std::move(buffer);
}

}  // namespace ostrel
