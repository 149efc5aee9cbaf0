#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

/// The picture rules of end-credits detection, without a player: is the media
/// in its last seven minutes, how dark is a 48 × 27 snapshot, how much did it
/// change since the previous one, and have three checks in a row looked like
/// credits. CreditsWatcher feeds it from libVLC; the benchmark from clips.
class CreditsDetector
{
public:
    static constexpr int kBreite = 48;
    static constexpr int kHoehe = 27;
    /// RGBA, premultiplied, 192 bytes per row.
    static constexpr int kBytes = kBreite * kHoehe * 4;
    static constexpr double kFensterSekunden = 420.0;
    static constexpr double kMindestLaenge = 60.0;
    static constexpr double kDunkel = 0.16;
    static constexpr double kStill = 0.12;

    /// Mean BT.601 luma of the whole pixels, 0 (black) … 1 (white); 0 for under 4 bytes.
    static double helligkeitWert(const QByteArray &rgba);
    /// Mean absolute change per colour channel, 0 … 1; 1 when the lists differ
    /// in length or hold under 4 bytes.
    static double bewegungsWert(const QByteArray &rgba, const QByteArray &vorher);
    /// The image scaled into the 48 × 27 RGBA layout; none for a null image.
    static std::optional<QByteArray> rgbaBytes(const QImage &image);

    /// Whether a media of `lengthMs` at `timeMs` is examined at all: longer
    /// than a minute and in its last seven minutes. Outside the window the
    /// reference frame is dropped, so returning starts afresh.
    bool imFenster(qint64 lengthMs, qint64 timeMs);
    /// The same question without touching the reference frame.
    static bool imFensterZeit(qint64 lengthMs, qint64 timeMs);
    /// One check's snapshot; true when this is the third credit-like check in
    /// a row. Fires once: after that it stays true-free for good.
    bool bewerte(const QByteArray &rgba);
    /// Drops the reference frame and the count (the owner stopped watching).
    void zuruecksetzen();

    bool ausgeloest() const { return m_ausgeloest; }
    int folge() const { return m_folge; }
    bool hatVorher() const { return m_vorher.has_value(); }

private:
    bool m_ausgeloest = false;
    int m_folge = 0;
    std::optional<QByteArray> m_vorher;
};
