#pragma once

// Loading the real QML module Mingtu into a view for a test: offscreen (or xcb under xvfb-run),
// items found by objectName, clicks at mapped centres, screenshots into the build folder.

#include "core/config/deployment.h"
#include "presentation/shell/asset_network.h"
#include "support/picture_host.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

namespace mt::test {

// The process set-up main.cpp does for the views: font substitution and the Material style.
inline void initUi()
{
    QFont::insertSubstitutions(QStringLiteral("PingFang SC"),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                                QStringLiteral("Microsoft YaHei")});
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

// Where screenshots go: <build>/screens/<platform>/.
inline QString screenshotPath(const QString &name)
{
    const QString root = qEnvironmentVariable("MINGTU_TEST_BINARY_DIR", QDir::currentPath());
    const QString dir = root + QStringLiteral("/screens/") + QGuiApplication::platformName();
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

inline bool sameColor(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Runs the pending polish of every item: inner items first (their implicit sizes), twice so that
// positions that follow from outer sizes settle too.
inline void polishTree(QQuickItem *item)
{
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        polishTree(child);
    item->ensurePolished();
}

inline void settleLayout(QQuickWindow *window)
{
    for (int pass = 0; pass < 2; ++pass)
        polishTree(window->contentItem());
}

// Clicks the item's centre once the positioners have placed it (items that just became visible
// are laid out at the next frame otherwise).
inline void clickItem(QQuickWindow *window, const QQuickItem *item)
{
    settleLayout(window);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// Types the text into the item with the active focus, one key event per character (QTest's
// keyClicks takes widgets only).
inline void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The page the root view shows, by its title: a placeholder's title, or the title of a page that
// has been built (found by its object name); empty when neither is shown.
QString shownPageTitle(QQuickItem *root);

// One view of a QML snippet that imports QtQuick and Mingtu; collects every QML warning.
class UiView {
public:
    UiView()
    {
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        // The pages' pictures come from the test programme's picture host (a test that serves
        // its own sets the asset host again after making the view).
        AssetNetworkFactory::install(view.engine(), PictureHost::instance().authority);
        deployment::setAssetHost(PictureHost::instance().base);
        QObject::connect(view.engine(), &QQmlEngine::warnings, view.engine(), [this](const QList<QQmlError> &errors) {
            for (const QQmlError &e : errors)
                warnings << e.toString();
        });
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setColor(QColor(0xFFFFFAF4));
    }

    // Loads `body` (the QML after the imports) at the given window size and waits until it is shown.
    bool load(const QByteArray &body, QSize size, const QVariantMap &initialProperties = {})
    {
        const QString path = dir.filePath(QStringLiteral("Host%1.qml").arg(++hosts));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("import QtQuick\nimport QtQuick.Controls\nimport Mingtu\n" + body);
        file.close();
        view.setInitialProperties(initialProperties);
        view.resize(size);
        view.setSource(QUrl::fromLocalFile(path));
        if (view.status() != QQuickView::Ready)
            return false;
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }

    void resize(QSize size)
    {
        view.resize(size);
        QCoreApplication::processEvents();
    }

    QQuickItem *root() const { return view.rootObject(); }

    // The item of that objectName in the visual tree (which includes the items of repeaters and loaders).
    // Popups (sheets, dialogs) live in the window's overlay, beside the root item: both are searched.
    QQuickItem *item(const QString &objectName) const
    {
        if (QQuickItem *found = find(root(), objectName))
            return found;
        return find(view.contentItem(), objectName);
    }

    static QQuickItem *find(QQuickItem *from, const QString &objectName)
    {
        if (!from)
            return nullptr;
        if (from->objectName() == objectName)
            return from;
        const QList<QQuickItem *> children = from->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = find(child, objectName))
                return found;
        }
        return nullptr;
    }

    QPoint centre(const QQuickItem *item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    // Clicks the item's centre once the positioners have placed it.
    void click(const QQuickItem *item) { clickItem(&view, item); }

    // Types the text into the item with the active focus, one key event per character.
    void type(const QString &text) { typeText(&view, text); }

    // The window's pixels, also saved as <name>.png among the screenshots.
    QImage grab(const QString &name)
    {
        const QImage image = view.grabWindow();
        image.save(screenshotPath(name));
        return image;
    }

    QColor pixelAt(const QImage &image, QPoint p) const
    {
        const qreal dpr = image.devicePixelRatio();
        return image.pixelColor(QPoint(int(p.x() * dpr), int(p.y() * dpr)));
    }

    // The object names of the items Tab reaches, one per press. A text field's inner editor and
    // a control's unnamed parts stand for the named item around them.
    QStringList tabThrough(int presses)
    {
        // Keys go to the active window only (under X the view shown is not active at once).
        if (!view.isActive()) {
            view.requestActivate();
            if (!QTest::qWaitForWindowActive(&view))
                return {QStringLiteral("(the window never became active)")};
        }
        QStringList reached;
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(&view, Qt::Key_Tab);
            QQuickItem *focus = view.activeFocusItem();
            while (focus && focus->objectName().isEmpty())
                focus = focus->parentItem();
            reached << (focus ? focus->objectName() : QString());
        }
        return reached;
    }

    // Presses Tab until the item of that object name has the focus, at most `limit` times; the
    // names reached on the way, that one last (not there: it was never reached).
    QStringList tabTo(const QString &objectName, int limit = 24)
    {
        QStringList reached;
        while (reached.size() < limit && (reached.isEmpty() || reached.constLast() != objectName))
            reached << tabThrough(1);
        return reached;
    }

    // Whether the item looks different once it has the keyboard's focus: its focus ring is drawn.
    // The focus is taken from it first.
    bool focusChangesLook(QQuickItem *item)
    {
        if (item->hasActiveFocus())
            root()->forceActiveFocus();
        settleLayout(&view);
        const auto area = [&](const QImage &shot) {
            const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            const qreal dpr = shot.devicePixelRatio();
            return shot.copy(QRectF(r.topLeft() * dpr, r.size() * dpr).toAlignedRect());
        };
        // The look once its colour animations have run: two grabs in a row the same.
        const auto settled = [&] {
            QImage last = area(view.grabWindow());
            // An item that never stops moving is taken as it is at the end.
            const bool steady = QTest::qWaitFor(
                [&] {
                    const QImage now = area(view.grabWindow());
                    const bool same = now == last;
                    last = now;
                    return same;
                },
                3000);
            Q_UNUSED(steady)
            return last;
        };
        const QImage before = settled();
        item->forceActiveFocus(Qt::TabFocusReason);
        // The ring may fade in: wait until it shows.
        return QTest::qWaitFor([&] { return item->hasActiveFocus() && area(view.grabWindow()) != before; }, 3000);
    }

    static QString accessibleName(QQuickItem *item)
    {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        return iface ? iface->text(QAccessible::Name) : QString();
    }

    QQuickView view;
    QStringList warnings;
    QTemporaryDir dir;
    int hosts = 0;
};

inline QString shownPageTitle(QQuickItem *root)
{
    if (QQuickItem *t = UiView::find(root, QStringLiteral("placeholder-title")))
        return t->property("text").toString();
    static const QList<QPair<QString, QString>> pages{{QStringLiteral("home-page"), QStringLiteral("首页")},
                                                       {QStringLiteral("review-page"), QStringLiteral("复习")},
                                                       {QStringLiteral("growth-map-page"), QStringLiteral("成长地图")},
                                                       {QStringLiteral("learn-hub-page"), QStringLiteral("今日识字课")},
                                                       {QStringLiteral("parent-page"), QStringLiteral("家长中心")},
                                                       {QStringLiteral("game-page"), QStringLiteral("小游戏")},
                                                       {QStringLiteral("ai-recommend-page"), QStringLiteral("今日推荐")},
                                                       {QStringLiteral("placement-test-page"), QStringLiteral("识字测评")},
                                                       {QStringLiteral("learning-analysis-page"), QStringLiteral("学习分析")},
                                                       {QStringLiteral("book-page"), QStringLiteral("绘本")}};
    for (const auto &[name, title] : pages) {
        if (UiView::find(root, name))
            return title;
    }
    return QString();
}

} // namespace mt::test
