#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace mt {

// The bottom bar's rules: its five destinations (label, glyph, location) in bar order, and what a
// tap does: another destination asks for go-navigation to its location; the page's own
// destination (`currentIndex`) does nothing.
class AppBottomNavController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList destinations READ destinations CONSTANT)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)

public:
    struct Destination {
        QString label;
        QString glyph; // outlined when not selected, filled when selected
        QString location;
    };
    static const QList<Destination> &table();

    explicit AppBottomNavController(QObject *parent = nullptr) : QObject(parent) {}

    QVariantList destinations() const;
    int currentIndex() const { return currentIndex_; }
    void setCurrentIndex(int index);

public slots:
    // A tap on the destination at `index`.
    void activate(int index);

signals:
    void currentIndexChanged();
    void navigationRequested(const QString &location);

private:
    int currentIndex_ = 0;
};

} // namespace mt
