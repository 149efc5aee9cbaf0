#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "vlcplayback.h"

/// The video surface of a VlcPlayback: a black item that shows the player's
/// newest picture, fitted to the item and shaped by the picture mode.
class VlcVideoView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(VlcPlayback *playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    /// Pixel size of the picture being shown; empty before the first one.
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameSizeChanged)

public:
    explicit VlcVideoView(QQuickItem *parent = nullptr);
    ~VlcVideoView() override;

    VlcPlayback *playback() const { return m_playback; }
    void setPlayback(VlcPlayback *playback);
    QSize frameSize() const { return m_frameSize; }

    /// Where a picture of `source` pixels lands in an item of `bounds` under
    /// `mode`, and which part of the picture is shown (in source pixels).
    static void layoutPicture(const QSize &source, const QRectF &bounds,
                              VlcPlayback::Bildmodus mode, QRectF *target, QRectF *sourceRect);

signals:
    void playbackChanged();
    void frameSizeChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void releaseResources() override;

private:
    void attach();
    void detach();

    QPointer<VlcPlayback> m_playback;
    QMetaObject::Connection m_modeConnection;
    quint64 m_shownSerial = 0;
    QSize m_frameSize;
};
