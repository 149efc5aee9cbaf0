/*
 * Scores small snapshots for darkness and for change against the one before, and reports once when
 * three checks in a row pass both limits. rgbaBytes() produces the fixed layout, so successive
 * frames can be compared byte by byte. bewerte() doesn't look at the playing time, so its caller
 * has to ask imFenster() first.
 */
#include "creditsdetector.h"

#include <QPainter>

#include <cstdlib>

double CreditsDetector::helligkeitWert(const QByteArray &rgba)
{
    const qsizetype pixels = rgba.size() / 4;
    if (pixels == 0)
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(rgba.constData());
    double sum = 0;
    for (qsizetype i = 0; i < pixels; ++i, p += 4)
        sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    return sum / (double(pixels) * 255.0);
}

double CreditsDetector::bewegungsWert(const QByteArray &rgba, const QByteArray &vorher)
{
    // Frames that can't be compared count as full motion, which breaks a run in bewerte().
    if (rgba.size() != vorher.size() || rgba.size() < 4)
        return 1;
    const qsizetype pixels = rgba.size() / 4;
    const auto *a = reinterpret_cast<const unsigned char *>(rgba.constData());
    const auto *b = reinterpret_cast<const unsigned char *>(vorher.constData());
    qint64 sum = 0;
    for (qsizetype i = 0; i < pixels; ++i, a += 4, b += 4)
        sum += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    return double(sum) / (double(pixels) * 3.0 * 255.0);
}

std::optional<QByteArray> CreditsDetector::rgbaBytes(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes(kBytes, '\0');
    // The image draws into our zero-filled buffer, so the layout is exactly
    // 48 × 27, 192 bytes a row, RGBA premultiplied, whatever the source was.
    QImage target(reinterpret_cast<uchar *>(bytes.data()), kBreite, kHoehe, kBreite * 4,
                  QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&target);
    if (!painter.isActive())
        return std::nullopt;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, kBreite, kHoehe), image);
    painter.end();
    return bytes;
}

bool CreditsDetector::imFensterZeit(qint64 lengthMs, qint64 timeMs)
{
    if (double(lengthMs) / 1000.0 <= kMindestLaenge)
        return false;
    const double remaining = double(lengthMs) / 1000.0 - double(timeMs) / 1000.0;
    // For an hour-long media the window opens at 3180 s, with exactly 420 s left, and closes at
    // the end, where 0 remain.
    return remaining > 0 && remaining <= kFensterSekunden;
}

bool CreditsDetector::imFenster(qint64 lengthMs, qint64 timeMs)
{
    if (double(lengthMs) / 1000.0 <= kMindestLaenge)
        return false;
    if (!imFensterZeit(lengthMs, timeMs)) {
        m_vorher.reset();
        return false;
    }
    return true;
}

bool CreditsDetector::bewerte(const QByteArray &rgba)
{
    if (m_ausgeloest)
        return false;
    const double h = helligkeitWert(rgba);
    // The first frame only serves as reference, so the earliest hit is the fourth snapshot: frames
    // two, three and four bring m_folge to 1, 2 and 3.
    if (!m_vorher) {
        m_vorher = rgba;
        m_folge = 0;
        return false;
    }
    const double m = bewegungsWert(rgba, *m_vorher);
    m_vorher = rgba;
    if (!(h < kDunkel) || !(m < kStill)) {
        m_folge = 0;
        return false;
    }
    ++m_folge;
    if (m_folge > 2) {
        m_ausgeloest = true;
        return true;
    }
    return false;
}

void CreditsDetector::zuruecksetzen()
{
    // m_ausgeloest is kept, so a detector that has fired stays silent after a reset.
    m_folge = 0;
    m_vorher.reset();
}
