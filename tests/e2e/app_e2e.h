// What the end-to-end tests share: one start of the application against the reference server
// (its own window over the root scope), the steps a child takes through one character of a lesson,
// and the server's stored answers read from its database file.
#pragma once

#include "app/app_scope.h"
#include "core/audio/audio_player_manager.h"
#include "core/config/deployment.h"
#include "core/router/app_router.h"
#include "data/api/api_client.h"
#include "data/local/preferences_store.h"
#include "presentation/learn/learn_session_controller.h"
#include "presentation/shell/app_context.h"
#include "presentation/shell/asset_network.h"
#include "state/auth_notifier.h"
#include "support/reference_server.h"
#include "support/test_env.h"
#include "ui/pen_input.h"
#include "ui/ui_harness.h"

#include <QQmlApplicationEngine>
#include <sqlite3.h>
#include <QQuickWindow>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace mt::test::e2e {

inline const QString kEmail = QStringLiteral("mama@example.cn");
inline const QString kPassword = QStringLiteral("xuexi-2026");

// The eye-care window (08:00 to 21:00 unless a parent changes it) locks a child's pages at night:
// a run takes a local zone in which it is early afternoon now, whatever the hour of the machine.
// Instants stay true; only local times (and local dates) move with the zone.
inline void useDaytimeZone()
{
    int offset = 13 - QDateTime::currentDateTimeUtc().time().hour();
    if (offset > 14)
        offset -= 24;
    if (offset < -12)
        offset += 24;
    // POSIX writes the offset west of Greenwich: "DAY-5" is five hours ahead of UTC.
    qputenv("TZ", QStringLiteral("DAY%1%2").arg(offset > 0 ? '-' : '+').arg(std::abs(offset)).toLatin1());
    tzset();
}

// The start of an end-to-end run: a daytime zone, the UI set up and the voices the application
// keeps sent to a folder of this run, which lives as long as the returned one.
inline std::unique_ptr<QTemporaryDir> startRun()
{
    useDaytimeZone();
    initUi();
    std::unique_ptr<QTemporaryDir> cacheHome = makeTempDir();
    qputenv("XDG_CACHE_HOME", cacheHome->path().toLocal8Bit());
    return cacheHome;
}

// A fresh device over a reference server of its own, both in one temporary folder; the voice
// player trusts the server's authority. Declare it before the App.
struct Device {
    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    ReferenceServer server;

    Device() : server((PreferencesStore::setProcessPath(dir->filePath("prefs.sqlite")), dir->filePath("server"))) {}

    bool start()
    {
        if (server.start(0) <= 0)
            return false;
        AudioPlayerManager::instance().setExtraCaCertificates(server.caCertificates());
        return true;
    }
};

// One start of the application: a client of the server, the root scope over the process-wide
// stores, and the application's own window (Main.qml) over them. The window goes before the scope.
struct App {
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<AppScope> scope;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QStringList warnings;

    explicit App(const ReferenceServer &server)
    {
        ApiClientSettings settings;
        settings.baseUrl = QUrl(server.apiBase());
        settings.extraCaCertificates = server.caCertificates();
        client = std::make_unique<ApiClient>(settings);
        scope = std::make_unique<AppScope>(AppScope::Overrides{client.get(), nullptr, nullptr});
        AppContext::useScope(scope.get());
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        // The pictures and voices of the asset host come from this server, whose authority the test made.
        AssetNetworkFactory::install(engine.get(), server.caCertificates());
        deployment::setAssetHost(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.port())));
        QObject::connect(engine.get(), &QQmlEngine::warnings, engine.get(), [this](const QList<QQmlError> &errors) {
            for (const QQmlError &e : errors)
                warnings << e.toString();
        });
    }
    ~App()
    {
        engine.reset();
        AppContext::useScope(nullptr);
    }

    bool open()
    {
        engine->load(QUrl(QStringLiteral("qrc:/Mingtu/Main.qml")));
        if (engine->rootObjects().isEmpty())
            return false;
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        return window && QTest::qWaitForWindowExposed(window);
    }

    // A new parent registers with the code the server mailed and creates the first child, which
    // leads home.
    void registerParentWithChild(const ReferenceServer &server)
    {
        await(auth()->waitForRestore());
        QVERIFY(await(auth()->sendEmailCode(kEmail)));
        QTRY_VERIFY_WITH_TIMEOUT(!server.lastCode(kEmail).isEmpty(), 10000);
        QVERIFY(await(auth()->registerEmail(kEmail, server.lastCode(kEmail), kPassword, QStringLiteral("妈妈"))));
        QVERIFY(await(auth()->createChild(QStringLiteral("小明"))));
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/"), 10000);
    }

    AppRouter *router() const { return scope->router(); }
    AuthNotifier *auth() const { return scope->auth(); }
    QQuickItem *item(const QString &name) const { return UiView::find(window->contentItem(), name); }

    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        clickItem(window, target);
    }
    // Types into the input of that name as a user would: a click into it, then the keys.
    void type(const QString &name, const QString &text)
    {
        click(name);
        QQuickItem *input = item(name);
        QTRY_VERIFY2(input->hasActiveFocus() || input->isAncestorOf(window->activeFocusItem()), qPrintable(name));
        typeText(window, text);
    }
    QString title() const { return shownPageTitle(window->contentItem()); }
    QString text(const QString &name) const
    {
        QQuickItem *t = item(name);
        return t ? t->property("text").toString() : QString();
    }
    // The character's strokes with the mouse on the writing grid, in order along the guide.
    void trace(const QString &character)
    {
        QQuickItem *grid = item(QStringLiteral("learn-write-canvas"));
        QVERIFY(grid);
        const QList<PenStroke> strokes = strokesAlongGuide(character, grid->width());
        QVERIFY2(!strokes.isEmpty(), qPrintable(character));
        drawOnGrid(window, grid, strokes);
    }
    // The window's pixels, saved as <name>.png among the screenshots, once the inputs' short label
    // animations have ended.
    void grab(const QString &name) const
    {
        QTest::qWait(300);
        window->grabWindow().save(screenshotPath(name));
    }
};

// One character of the lesson through its four steps as a child does it, ending on the saved
// answer's "继续". The window's pixels of each step go to <shots>_<step>.png when shots is given;
// `atWriteStep` runs once the writing grid is shown, before the trace.
inline void learnCharacter(App &app, LearnSessionController *page, const QString &character, const QString &shots,
                    const std::function<void()> &atWriteStep = {})
{
    QTRY_COMPARE(page->currentCharacter().value("char").toString(), character);
    // A new character begins with its explanation voice; the child taps the speaker after it has
    // started (a tap made earlier is overtaken by it).
    QTest::qWait(500);
    app.click("learn-character-audio");
    QTRY_VERIFY2_WITH_TIMEOUT(page->pronunciationPlayed(), qPrintable(character + page->audioError()), 20000);
    app.click("learn-meaning");
    QVERIFY(page->meaningUnderstood());
    if (!shots.isEmpty())
        app.grab(shots + QStringLiteral("_recognize"));
    app.click("learn-primary-action");
    QTRY_COMPARE(page->step(), QStringLiteral("practice"));

    int target = -1;
    for (const QVariant &card : page->wordOptions()) {
        if (card.toMap().value("isTarget").toBool())
            target = card.toMap().value("index").toInt();
    }
    QVERIFY(target >= 0);
    QTRY_VERIFY(app.item(QStringLiteral("learn-practice-word-%1").arg(target)));
    app.click(QStringLiteral("learn-practice-word-%1").arg(target));
    QTRY_VERIFY2_WITH_TIMEOUT(page->wordChosen(), qPrintable(page->audioError()), 20000);
    if (!shots.isEmpty())
        app.grab(shots + QStringLiteral("_practice"));
    app.click("learn-primary-action");
    QTRY_COMPARE(page->step(), QStringLiteral("write"));

    QTRY_VERIFY(app.item("learn-write-canvas"));
    if (atWriteStep) {
        atWriteStep();
        if (QTest::currentTestFailed())
            return;
    }
    app.trace(character);
    QVERIFY(page->traced());
    if (!shots.isEmpty())
        app.grab(shots + QStringLiteral("_write"));
    app.click("learn-primary-action");
    QTRY_COMPARE(page->step(), QStringLiteral("test"));

    QTRY_VERIFY_WITH_TIMEOUT(page->testPromptPlayed(), 20000);
    const qint64 id = page->currentCharacter().value("id").toLongLong();
    app.click(QStringLiteral("learn-test-option-%1").arg(id));
    QTRY_VERIFY_WITH_TIMEOUT(page->resultSaved(), 20000);
    QCOMPARE(app.text("learn-test-feedback-text"), QStringLiteral("答对了，学习记录已保存"));
    if (!shots.isEmpty())
        app.grab(shots + QStringLiteral("_test"));
    app.click("learn-primary-action");
}

// The server's stored answers per character (read from its database file).
inline QMap<qint64, int> storedAnswers(const QString &serverDir)
{
    QMap<qint64, int> counts;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(qPrintable(serverDir + "/mingtu.sqlite3"), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT char_id, COUNT(*) FROM learning_records GROUP BY char_id", -1, &stmt,
                               nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                counts.insert(sqlite3_column_int64(stmt, 0), sqlite3_column_int(stmt, 1));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return counts;
}

} // namespace mt::test::e2e
