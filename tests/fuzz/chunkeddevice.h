#pragma once

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstdint>

/// A read-only stream over fixed bytes that hands them out in pieces of
/// varying length, from one byte to tens of kilobytes, chosen from a seed:
/// how a pipe or a socket delivers what a reader asks for.
class ChunkedDevice : public QIODevice
{
public:
    ChunkedDevice(const QByteArray &bytes, uint64_t seed) : m_bytes(bytes), m_state(seed | 1)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_pos + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 left = m_bytes.size() - m_pos;
        const qint64 n = std::min({maxSize, left, nextLength()});
        std::copy_n(m_bytes.constData() + m_pos, n, data);
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 nextLength()
    {
        // xorshift64: small pieces most of the time, now and then a large one.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        switch (m_state % 4) {
        case 0: return 1;
        case 1: return 1 + qint64((m_state >> 8) % 16);
        case 2: return 1 + qint64((m_state >> 8) % 4096);
        default: return 1 + qint64((m_state >> 8) % 65536);
        }
    }

    QByteArray m_bytes;
    qint64 m_pos = 0;
    uint64_t m_state;
};
