#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <atomic>

namespace mt {

// The whack-a-mole field's scenery: a sky band with a sun and a cloud, a green hill, and a band of
// soil with a strip of grass along its top. It paints once for each size it is given and never
// again while the moles move over it, so the software renderer only copies it back under them.
class MeadowBackdrop : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // How many times the scenery has been painted (a size change paints it once more).
    Q_PROPERTY(int paintCount READ paintCount)
    // Where the soil begins, as a share of the height (the grass strip sits on this line).
    Q_PROPERTY(qreal soilTop READ soilTop CONSTANT)

public:
    explicit MeadowBackdrop(QQuickItem *parent = nullptr);

    int paintCount() const { return paintCount_.load(); }
    static constexpr qreal soilTop() { return 0.58; }

    void paint(QPainter *painter) override;

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    // paint() runs on the render thread in the threaded render loop.
    std::atomic<int> paintCount_{0};
};

} // namespace mt
