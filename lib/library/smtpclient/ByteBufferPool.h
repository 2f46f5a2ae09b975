#pragma once

#include <QByteArray>

// Large byte buffers kept by the thread that used them, for the next message. A message's text,
// its rendered parts and the chunks written to the server are each about as large as the
// message; made and freed for every message, the C library hands that memory back to the system
// and takes it again each time (heap resizing and page faults that cost more than the encoding).
// Buffers given back are kept, up to a bounded total, and handed out again.
class ByteBufferPool
{
public:
    // An empty array with room for at least bytes: a kept buffer when one is large enough,
    // else the largest kept one grown, else a new one.
    static QByteArray take(int bytes);
    // Keeps the array's storage for a later take() when no other array shares it and it is
    // large enough to be worth keeping; the array is left empty either way.
    static void give(QByteArray &buffer);
    // Lets go of every buffer this thread keeps, for a thread that is done with messages for
    // a while (a program that sends one message now and then).
    static void release();

    // Buffers smaller than this are left to the C library, which reuses them well.
    static const int smallestKept = 16 * 1024;
    // At most this many bytes and buffers are kept by one thread.
    static const int mostKeptBytes = 8 * 1024 * 1024;
    static const int mostKeptBuffers = 8;
};
