#include "vlcvideoview.h"

#include "vlcframesink.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGTexture>

namespace {

QRectF fitted(double aspect, const QRectF &bounds)
{
    if (aspect <= 0 || bounds.isEmpty())
        return bounds;
    double w = bounds.width();
    double h = w / aspect;
    if (h > bounds.height()) {
        h = bounds.height();
        w = h * aspect;
    }
    return QRectF(bounds.x() + (bounds.width() - w) / 2, bounds.y() + (bounds.height() - h) / 2, w, h);
}

// Both the root and the picture are our own nodes; the picture is its only child.
QSGImageNode *pictureNode(QSGNode *root)
{
    return root->childCount() ? static_cast<QSGImageNode *>(root->firstChild()) : nullptr;
}

} // namespace

VlcVideoView::VlcVideoView(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

VlcVideoView::~VlcVideoView()
{
    detach();
}

void VlcVideoView::setPlayback(VlcPlayback *playback)
{
    if (m_playback == playback)
        return;
    detach();
    disconnect(m_modeConnection);
    m_playback = playback;
    if (m_playback) {
        m_modeConnection = connect(m_playback, &VlcPlayback::bildmodusChanged, this, &QQuickItem::update);
        connect(m_playback, &QObject::destroyed, this, &QQuickItem::update);
    }
    attach();
    emit playbackChanged();
    update();
}

void VlcVideoView::attach()
{
    // The surface takes the player's pictures whenever it is in a window; a
    // second surface on the same player takes them over, as a native view would.
    if (!m_playback || !window())
        return;
    VlcFrameSink *sink = m_playback->frameSink();
    if (sink->target() != this)
        sink->setTarget(this);
}

void VlcVideoView::detach()
{
    if (m_playback && m_playback->frameSink()->target() == this)
        m_playback->frameSink()->setTarget(nullptr);
}

void VlcVideoView::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange) {
        if (value.window)
            attach();
        else
            detach();
    }
    QQuickItem::itemChange(change, value);
}

void VlcVideoView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
}

void VlcVideoView::releaseResources()
{
    m_shownSerial = 0;
}

void VlcVideoView::layoutPicture(const QSize &source, const QRectF &bounds,
                                 VlcPlayback::Bildmodus mode, QRectF *target, QRectF *sourceRect)
{
    QRectF src(QPointF(0, 0), QSizeF(source));
    double aspect = source.height() > 0 ? double(source.width()) / source.height() : 0;
    switch (mode) {
    case VlcPlayback::Bildmodus::Original:
        break;
    case VlcPlayback::Bildmodus::Fuellen: {
        // libVLC's crop does not reach pictures delivered through callbacks,
        // so the 16:9 cut is made here; on a picture already 16:9 it is a no-op.
        constexpr double wide = 16.0 / 9.0;
        if (aspect > wide) {
            const double w = source.height() * wide;
            src = QRectF((source.width() - w) / 2, 0, w, source.height());
        } else if (aspect > 0 && aspect < wide) {
            const double h = source.width() / wide;
            src = QRectF(0, (source.height() - h) / 2, source.width(), h);
        }
        aspect = wide;
        break;
    }
    case VlcPlayback::Bildmodus::SechzehnNeun:
        aspect = 16.0 / 9.0;
        break;
    case VlcPlayback::Bildmodus::VierDrei:
        aspect = 4.0 / 3.0;
        break;
    }
    *sourceRect = src;
    *target = fitted(aspect, bounds);
}

QSGNode *VlcVideoView::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *root = static_cast<QSGRectangleNode *>(oldNode);
    if (!root) {
        root = window()->createRectangleNode();
        root->setColor(Qt::black);
    }
    root->setRect(boundingRect());

    attach();
    VlcFrameSink *sink = m_playback ? m_playback->frameSink() : nullptr;
    std::shared_ptr<const VlcFrameSink::Frame> frame;
    if (sink) {
        sink->acknowledge();
        frame = sink->latest();
    }

    QSGImageNode *picture = pictureNode(root);
    if (!frame) {
        if (picture) {
            root->removeChildNode(picture);
            delete picture;
        }
        m_shownSerial = 0;
        return root;
    }

    const bool fresh = !picture;
    if (fresh) {
        picture = window()->createImageNode();
        picture->setOwnsTexture(true);
        picture->setFiltering(QSGTexture::Linear);
        m_shownSerial = 0;
    }
    if (frame->serial != m_shownSerial) {
        // The image borrows the decoded buffer; the reference it carries keeps
        // the decoder off that buffer until the texture has taken the pixels.
        auto *keep = new std::shared_ptr<const VlcFrameSink::Frame>(frame);
        const QImage image(frame->data, frame->width, frame->height, frame->pitch,
                           QImage::Format_RGB32,
                           [](void *p) { delete static_cast<std::shared_ptr<const VlcFrameSink::Frame> *>(p); },
                           keep);
        picture->setTexture(window()->createTextureFromImage(image));
        m_shownSerial = frame->serial;
        const QSize size(frame->width, frame->height);
        if (size != m_frameSize) {
            m_frameSize = size;
            QMetaObject::invokeMethod(this, &VlcVideoView::frameSizeChanged, Qt::QueuedConnection);
        }
    }

    QRectF target;
    QRectF source;
    const auto mode = m_playback ? m_playback->bildmodus() : VlcPlayback::Bildmodus::Original;
    layoutPicture(QSize(frame->width, frame->height), boundingRect(), mode, &target, &source);
    picture->setRect(target);
    picture->setSourceRect(source);
    // The software renderer cannot take an image node without a texture, so
    // the node joins the tree only once it is complete.
    if (fresh)
        root->appendChildNode(picture);
    return root;
}
