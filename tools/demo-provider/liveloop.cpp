#include "demo-provider/liveloop.h"

#include <QFile>

namespace {

constexpr int kPacket = 188;
constexpr quint64 kTimestampMask = (quint64(1) << 33) - 1;

int pidOf(const uchar *p)
{
    return ((p[1] & 0x1f) << 8) | p[2];
}

bool hasPayload(const uchar *p)
{
    return p[3] & 0x10;
}

quint64 readTimestamp(const uchar *b)
{
    return (quint64(b[0] >> 1) & 0x07) << 30 | quint64(b[1]) << 22 | quint64(b[2] >> 1) << 15
        | quint64(b[3]) << 7 | quint64(b[4] >> 1);
}

void writeTimestamp(uchar *b, quint64 ts)
{
    b[0] = uchar((b[0] & 0xf1) | ((ts >> 29) & 0x0e));
    b[1] = uchar(ts >> 22);
    b[2] = uchar(((ts >> 14) & 0xfe) | 1);
    b[3] = uchar(ts >> 7);
    b[4] = uchar(((ts << 1) & 0xfe) | 1);
}

void shiftPacket(uchar *p, quint64 offset)
{
    int payload = 4;
    if (p[3] & 0x20) {
        const int length = p[4];
        // PCR: 33-bit base in 90 kHz, 6 reserved bits, 9-bit extension.
        if (length >= 7 && (p[5] & 0x10)) {
            uchar *c = p + 6;
            quint64 base = quint64(c[0]) << 25 | quint64(c[1]) << 17 | quint64(c[2]) << 9 | quint64(c[3]) << 1
                | quint64(c[4] >> 7);
            const int ext = ((c[4] & 1) << 8) | c[5];
            base = (base + offset) & kTimestampMask;
            c[0] = uchar(base >> 25);
            c[1] = uchar(base >> 17);
            c[2] = uchar(base >> 9);
            c[3] = uchar(base >> 1);
            c[4] = uchar(((base & 1) << 7) | 0x7e | (ext >> 8));
            c[5] = uchar(ext);
        }
        payload = 5 + length;
    }
    // PES header at the start of a unit: audio and video streams carry PTS/DTS.
    if (!(p[1] & 0x40) || !hasPayload(p) || payload + 19 > kPacket)
        return;
    const uchar *h = p + payload;
    if (h[0] != 0 || h[1] != 0 || h[2] != 1 || !((h[3] >= 0xc0 && h[3] <= 0xef) || h[3] == 0xbd))
        return;
    const int flags = h[7] >> 6;
    if (flags & 2)
        writeTimestamp(p + payload + 9, (readTimestamp(h + 9) + offset) & kTimestampMask);
    if (flags == 3)
        writeTimestamp(p + payload + 14, (readTimestamp(h + 14) + offset) & kTimestampMask);
}

} // namespace

bool LiveLoop::load(const QString &dir)
{
    m_files.clear();
    m_before.clear();
    for (int i = 0;; ++i) {
        QFile file(QStringLiteral("%1/seg%2.ts").arg(dir).arg(i, 3, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::ReadOnly))
            break;
        QByteArray data = file.readAll();
        if (data.isEmpty() || data.size() % kPacket != 0)
            break;
        m_files.append(data);
    }
    const int n = int(m_files.size());
    for (int i = 0; i < n; ++i) {
        const auto *p = reinterpret_cast<const uchar *>(m_files[i].constData());
        for (qsizetype off = 0; off < m_files[i].size(); off += kPacket) {
            const int pid = pidOf(p + off);
            if (pid == 0x1fff || !hasPayload(p + off))
                continue;
            QList<qint64> &counts = m_before[pid];
            if (counts.isEmpty())
                counts.fill(0, n + 1);
            for (int k = i + 1; k <= n; ++k)
                ++counts[k];
        }
    }
    return !m_files.isEmpty();
}

QByteArray LiveLoop::segment(qint64 sequence) const
{
    if (m_files.isEmpty() || sequence < 0)
        return {};
    const qint64 n = m_files.size();
    const qint64 round = sequence / n;
    const int file = int(sequence % n);
    const quint64 offset = quint64(round) * quint64(n) * kSegmentSeconds * 90000 & kTimestampMask;

    QByteArray out = m_files[file];
    auto *p = reinterpret_cast<uchar *>(out.data());
    QHash<int, qint64> counter;
    for (const auto &[pid, counts] : m_before.asKeyValueRange())
        counter.insert(pid, round * counts[n] + counts[file]);
    for (qsizetype off = 0; off < out.size(); off += kPacket) {
        uchar *packet = p + off;
        const int pid = pidOf(packet);
        if (pid == 0x1fff)
            continue;
        if (hasPayload(packet)) {
            qint64 &c = counter[pid];
            packet[3] = uchar((packet[3] & 0xf0) | (c & 0x0f));
            ++c;
        }
        if (offset)
            shiftPacket(packet, offset);
    }
    return out;
}
