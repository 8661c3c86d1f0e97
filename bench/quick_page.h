#pragma once

// What the programs over Qt Quick pages share: the frame figures they print, the lookup of an item
// by its objectName, and a 1280 × 800 view over a small QML document that uses the application's
// module.

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace mt::bench {

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// One line of figures in milliseconds: count, median, p95, p99, max and how many passed 32 ms (two
// frames at 60 Hz).
inline void report(const char *what, const std::vector<double> &ms)
{
    std::printf("%-28s n %4zu  median %6.2f ms  p95 %6.2f ms  p99 %6.2f ms  max %6.2f ms  over 32 ms: %lld\n", what,
                ms.size(), percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 0.99),
                ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()),
                static_cast<long long>(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 32; })));
}

inline QQuickItem *findItem(QQuickItem *from, const QString &name)
{
    if (!from || from->objectName() == name)
        return from;
    const QList<QQuickItem *> children = from->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Loads `qml` (a document that imports QtQuick and Mingtu) into `view` at 1280 × 800, the root
// sized to the view; false when it cannot be written or does not load.
inline bool loadPage(QQuickView &view, const QTemporaryDir &dir, const QByteArray &qml)
{
    const QString path = dir.filePath(QStringLiteral("Frames.qml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(qml) != qml.size())
        return false;
    file.close();
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 800);
    view.setSource(QUrl::fromLocalFile(path));
    return view.status() == QQuickView::Ready;
}

} // namespace mt::bench
