#pragma once

// The main window's place on the desktop between runs: its size and position in the normal state
// and whether it was maximized, kept in a small settings file of its own, and the place to open
// with on the screens there are now.

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace mt {

struct WindowGeometry {
    QRect normal;
    bool maximized = false;

    // The size of a first run: the 16:10 desktop area of a common laptop, shrunk onto a smaller screen.
    static QSize defaultSize() { return {1280, 800}; }
    // The smallest window the pages are laid out for.
    static QSize minimumSize() { return {360, 560}; }

    // Where to open: the saved geometry on the screen that holds most of it, made to fit that
    // screen's free area (smaller when it is larger than the screen, moved inside when it reaches
    // past an edge); centred on the primary screen at the saved size when its screen is gone, and
    // at the default size on a first run. `screens` are the free areas of the screens (without
    // panels), `primary` the free area of the primary one.
    static WindowGeometry place(const std::optional<WindowGeometry> &saved, const QList<QRect> &screens,
                                const QRect &primary);

    bool operator==(const WindowGeometry &other) const = default;
};

// The window's geometry file. The geometry belongs to the desktop, not to a family's data: losing
// it costs a window at its default place, so it lives apart from the preferences store (which is
// per family server and opened only when the first page needs it), in an INI file under the
// user's configuration folder.
class WindowGeometryStore {
public:
    explicit WindowGeometryStore(QString path = defaultPath());

    // <configuration folder>/mingtu/window.ini
    static QString defaultPath();

    // The saved geometry; none when nothing usable was saved.
    std::optional<WindowGeometry> load() const;
    void save(const WindowGeometry &geometry) const;

    const QString &path() const { return path_; }

private:
    QString path_;
};

} // namespace mt
