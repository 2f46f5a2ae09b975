/*
 * Keeps spent byte arrays in a per-thread list so that later messages can reuse their storage.
 * take() removes a buffer from the list and give() puts one back, with a running byte total
 * deciding what still fits. Since the list is thread-local, no locking is needed.
 */
#include "ByteBufferPool.h"

#include <vector>

namespace {

struct Kept
{
    std::vector<QByteArray> buffers;
    qint64 bytes = 0;
};

Kept &kept()
{
    thread_local Kept pool;
    return pool;
}

// The kept buffer to hand out for bytes: the smallest that holds them, else the largest.
int choose(const std::vector<QByteArray> &buffers, int bytes)
{
    int chosen = -1;
    for (int i = 0; i < int(buffers.size()); ++i) {
        const int capacity = buffers[size_t(i)].capacity();
        // For 25000 bytes and capacities 20000, 50000 and 30000, the choice moves from the first
        // to the second, then settles on the third.
        const int best = chosen < 0 ? -1 : buffers[size_t(chosen)].capacity();
        if (chosen < 0 || (best >= bytes ? capacity >= bytes && capacity < best : capacity > best))
            chosen = i;
    }
    return chosen;
}

} // namespace

QByteArray ByteBufferPool::take(int bytes)
{
    Kept &pool = kept();
    const int chosen = choose(pool.buffers, bytes);
    QByteArray buffer;
    if (chosen >= 0) {
        buffer = std::move(pool.buffers[size_t(chosen)]);
        pool.buffers.erase(pool.buffers.begin() + chosen);
        pool.bytes -= buffer.capacity();
    }
    // Reserved room stays with the array when it is emptied or shortened.
    buffer.reserve(qMax(bytes, buffer.capacity()));
    buffer.resize(0);
    return buffer;
}

void ByteBufferPool::give(QByteArray &buffer)
{
    // Moving rather than copying keeps the reference count unchanged, so isDetached() below
    // reports only sharing by other arrays.
    QByteArray held = std::move(buffer);
    buffer = QByteArray();
    const int capacity = held.capacity();
    Kept &pool = kept();
    if (!held.isDetached() || capacity < smallestKept || int(pool.buffers.size()) >= mostKeptBuffers
        || pool.bytes + capacity > mostKeptBytes)
        return;
    pool.bytes += capacity;
    pool.buffers.push_back(std::move(held));
}

void ByteBufferPool::release()
{
    Kept &pool = kept();
    std::vector<QByteArray>().swap(pool.buffers);
    pool.bytes = 0;
}
