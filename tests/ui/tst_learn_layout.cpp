// What a child needs lies in the window without scrolling: each step of the learn session
// (recognise, practise, test with its answer band) and the learn hub, rendered from the real QML
// module over the scriptable HTTPS server at the smallest supported desktop window and at the
// default one, offscreen and under xvfb. Each named control must lie inside the window, inside
// every clipping area above it (a scrolled column's fold) and under none of the controls drawn
// over the steps.

#include "app/app_scope.h"
#include "app/window_geometry.h"
#include "core/audio/audio_player_manager.h"
#include "data/local/credential_store.h"
#include "presentation/learn/learn_session_controller.h"
#include "presentation/shell/app_context.h"
#include "presentation/shell/asset_network.h"
#include "presentation/widgets/stroke_tracing_setting.h"
#include "state/auth_notifier.h"
#include "support/learn_server.h"
#include "support/scripted_player.h"
#include "support/test_env.h"
#include "support/picture_host.h"
#include "page_reach.h"
#include "ui_harness.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickWindow>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;

namespace {

// The smallest desktop window the steps are laid out for.
constexpr QSize kSmallest(1024, 600);

// Why `item` is not wholly in view as the window stands, or empty when it is: hidden, outside the
// window, cut off by an ancestor that clips (the fold of a scrolled column) or lying under one of
// `above`, the controls drawn over it.
QString whyHidden(QQuickWindow *window, QQuickItem *item, const QList<QQuickItem *> &above = {})
{
    if (!item)
        return QStringLiteral("missing");
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return QStringLiteral("not shown");
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const auto describe = [](const QRectF &r) {
        return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    const QRectF inside = QRectF(QPointF(0, 0), window->size()).adjusted(-0.5, -0.5, 0.5, 0.5);
    if (!inside.contains(rect))
        return QStringLiteral("%1 outside the window %2x%3").arg(describe(rect)).arg(window->width()).arg(window->height());
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->clip())
            continue;
        const QRectF area = up->mapRectToScene(QRectF(0, 0, up->width(), up->height())).adjusted(-0.5, -0.5, 0.5, 0.5);
        if (!area.contains(rect))
            return QStringLiteral("%1 cut off by %2 %3").arg(describe(rect), up->objectName(), describe(area));
    }
    for (QQuickItem *over : above) {
        if (!over || !over->isVisible() || over == item || over->opacity() <= 0)
            continue;
        const QRectF cover = over->mapRectToScene(QRectF(0, 0, over->width(), over->height()));
        const QRectF overlap = rect.intersected(cover);
        if (overlap.width() > 0.5 && overlap.height() > 0.5)
            return QStringLiteral("%1 under %2 %3").arg(describe(rect), over->objectName(), describe(cover));
    }
    return QString();
}

// The golden lesson's first character, as the server describes it.
QJsonObject sun()
{
    QJsonObject c = fullCharacter(1);
    c.insert("char", QStringLiteral("日"));
    c.insert("pinyin", QStringLiteral("rì"));
    c.insert("radical", QStringLiteral("日"));
    c.insert("theme", QStringLiteral("自然"));
    c.insert("ziLi", QStringLiteral("像太阳的样子，中间一点是太阳的光。"));
    c.insert("strokes", 4);
    c.insert("words", QJsonArray{QStringLiteral("日出"), QStringLiteral("太阳")});
    c.insert("sentence", QStringLiteral("日出东方，天亮了。"));
    return c;
}

// A device with child 7 selected, its root scope over the test server and a real store, voices
// over scripted players, and the daily learn session's page in a view of the given size.
struct LearnLayoutEnv : ServicesEnv {
    std::shared_ptr<PlanServer> plans = std::make_shared<PlanServer>();
    std::shared_ptr<std::shared_future<void>> learnGate = std::make_shared<std::shared_future<void>>();
    PlayerScript script;
    std::unique_ptr<AudioPlayerManager> audio;
    CredentialStore credentials{QStringLiteral("mingtu-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces)};
    std::unique_ptr<AppScope> scope;
    std::unique_ptr<UiView> ui;
    LearnSessionController *controller = nullptr;

    explicit LearnLayoutEnv(const QJsonObject &first = sun())
    {
        serveLearnSession(*this, plans, learnGate);
        routes->set("GET", "/characters/1", ScriptedReply::ok(first));
        audio = std::make_unique<AudioPlayerManager>(script.factory());
        scope = std::make_unique<AppScope>(AppScope::Overrides{client.get(), store.store.get(), &credentials});
        AppContext::useScope(scope.get());
        await(scope->auth()->waitForRestore());
        client->setToken(QStringLiteral("tok"));
        client->setChildId(childId);
    }

    ~LearnLayoutEnv()
    {
        ui.reset();
        AppContext::useScope(nullptr);
        server.releaseHeld();
    }

    bool load(QSize size, const QByteArray &page)
    {
        ui = std::make_unique<UiView>();
        return ui->load(page, size);
    }

    // The daily session's page; true once its body has left the loading state.
    bool open(QSize size)
    {
        if (!load(size, "LearnPage { userId: 3 }"))
            return false;
        controller = qobject_cast<LearnSessionController *>(ui->root()->property("controller").value<QObject *>());
        if (!controller)
            return false;
        controller->setAudio(audio.get());
        return QTest::qWaitFor([this] { return controller->bodyState() != QLatin1String("loading"); }, 10000);
    }

    QQuickItem *item(const QString &name) const { return UiView::find(ui->view.contentItem(), name); }
    bool click(const QString &name)
    {
        QQuickItem *found = item(name);
        if (!found || !found->isVisible())
            return false;
        ui->click(found);
        return true;
    }
    // Lets the voice that is playing now fail, as a voice that cannot be decoded does, and the
    // packaged voice tried after it too, until the step shows the failure.
    bool failVoice()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            ScriptedPlayer *player = nullptr;
            const bool settled = QTest::qWaitFor([&] {
                for (ScriptedPlayer *p : script.players) {
                    if (p->isPlaying())
                        player = p;
                }
                return player != nullptr || !controller->audioError().isEmpty();
            }, 5000);
            if (!settled || !controller->audioError().isEmpty())
                return !controller->audioError().isEmpty();
            player->failPlayback();
        }
        return false;
    }
    bool endVoice()
    {
        const bool playing = QTest::qWaitFor(
            [this] { return !script.players.empty() && script.players.back()->isPlaying(); }, 10000);
        if (playing)
            script.players.back()->endPlayback();
        return playing;
    }
    bool messageShown() const
    {
        QObject *bar = ui->root()->property("messageBar").value<QObject *>();
        return bar && bar->property("shown").toBool() && item(QStringLiteral("message-bar-bubble"))->opacity() == 1;
    }
    int targetWordCard() const
    {
        for (const QVariant &card : controller->wordOptions()) {
            if (card.toMap().value("isTarget").toBool())
                return card.toMap().value("index").toInt();
        }
        return -1;
    }
    bool stepIs(const QString &step)
    {
        return QTest::qWaitFor([&] { return controller->step() == step; }, 5000);
    }

    // Why the item of that name is not in view, the controls drawn over the steps considered.
    QString hidden(const QString &name)
    {
        settleLayout(&ui->view);
        QList<QQuickItem *> above{item(QStringLiteral("learn-title-bar"))};
        if (name != QLatin1String("learn-primary-action"))
            above << item(QStringLiteral("learn-primary-action"));
        if (QQuickItem *bar = item(QStringLiteral("message-bar-bubble")))
            above << bar;
        return whyHidden(&ui->view, item(name), above);
    }

    // The recognise step done as a child does it: the sound, the meaning, "继续".
    bool toPractice()
    {
        if (!click("learn-character-audio") || !endVoice())
            return false;
        if (!QTest::qWaitFor([this] { return controller->pronunciationPlayed(); }, 5000))
            return false;
        return click("learn-meaning") && click("learn-primary-action") && stepIs("practice");
    }

    bool toWrite()
    {
        const int target = targetWordCard();
        if (target < 0 || !QTest::qWaitFor([&] { return item(QStringLiteral("learn-practice-word-%1").arg(target)); }, 5000))
            return false;
        if (!click(QStringLiteral("learn-practice-word-%1").arg(target)) || !endVoice())
            return false;
        if (!QTest::qWaitFor([this] { return controller->wordChosen(); }, 5000))
            return false;
        return click("learn-primary-action") && stepIs("write");
    }

    // One trace over the model under the basic rule, then "继续" into the test.
    bool traceAndGoOn()
    {
        if (!QTest::qWaitFor([this] { return item("learn-write-canvas") != nullptr; }, 5000))
            return false;
        QQuickItem *grid = item(QStringLiteral("learn-write-canvas"));
        // The grid may lie below the fold of the write step: scroll it into view first, as far as
        // the step scrolls.
        for (QQuickItem *up = grid->parentItem(); up; up = up->parentItem()) {
            if (up->objectName() != QLatin1String("learn-write-step"))
                continue;
            const double top = grid->mapToItem(up->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y();
            const double end = up->property("contentHeight").toDouble() - up->height();
            up->setProperty("contentY", std::max(0.0, std::min(top, end)));
        }
        settleLayout(&ui->view);
        const auto at = [grid](double fx, double fy) {
            return grid->mapToScene(QPointF(grid->width() * fx, grid->height() * fy)).toPoint();
        };
        QTest::mousePress(&ui->view, Qt::LeftButton, {}, at(0.3, 0.3), 20);
        QTest::mouseMove(&ui->view, at(0.4, 0.4), 100);
        QTest::mouseMove(&ui->view, at(0.5, 0.5), 100);
        QTest::mouseMove(&ui->view, at(0.7, 0.6), 100);
        QTest::mouseRelease(&ui->view, Qt::LeftButton, {}, at(0.7, 0.6), 100);
        return controller->traced() && click("learn-primary-action") && stepIs("test");
    }

    // Into the test under the basic tracing rule, its prompt heard.
    bool toTest()
    {
        auto *setting = ui->root()->findChild<StrokeTracingSetting *>();
        if (!setting)
            return false;
        setting->setStrokeAware(false);
        if (!traceAndGoOn() || !endVoice())
            return false;
        return QTest::qWaitFor([this] { return controller->testPromptPlayed(); }, 5000);
    }

    QString optionName(bool right) const
    {
        const qint64 id = controller->currentChar()->id;
        for (const QVariant &option : controller->testOptions()) {
            const qint64 optionId = option.toMap().value("id").toLongLong();
            if ((optionId == id) == right)
                return QStringLiteral("learn-test-option-%1").arg(optionId);
        }
        return QString();
    }
};

QSize defaultWindowSize() { return WindowGeometry::defaultSize(); }

} // namespace

class TestLearnLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initUi();
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mingtu-test-bus");
    }

    void sizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smallest") << kSmallest;
        QTest::newRow("default") << defaultWindowSize();
    }

    void stepsInView_data()
    {
        sizes_data();
        // A narrow window keeps the steps' stacked layouts.
        QTest::newRow("narrow") << QSize(420, 900);
        // Between the smallest and the default, where the recognise step changes its layout.
        QTest::newRow("between") << QSize(1152, 690);
    }
    void stepsInView();
    void audioBandLeavesTheStepsInView();
    void hubInView_data() { sizes_data(); }
    void hubInView();
    void aServedSceneFillsTheFrame_data();
    void aServedSceneFillsTheFrame();
    void theServersOwnSceneOfAHorse();
};

// The scene the reference server ships for 马, served by the test's server (whose authority the
// view trusts too): the frame shows its sky above the horse. Its picture is the README's.
void TestLearnLayout::theServersOwnSceneOfAHorse()
{
    QFile file(qEnvironmentVariable("MINGTU_TEST_SOURCE_DIR") + QStringLiteral("/server/content/assets/scenes/v1/9a6c.webp"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // 马 as the curriculum has it.
    QFile content(qEnvironmentVariable("MINGTU_TEST_SOURCE_DIR") + QStringLiteral("/server/content/curriculum.json"));
    QVERIFY(content.open(QIODevice::ReadOnly));
    QJsonObject c = sun();
    for (const QJsonValue &entry : QJsonDocument::fromJson(content.readAll()).object().value("characters").toArray()) {
        if (entry.toObject().value("char").toString() != QStringLiteral("马"))
            continue;
        for (const char *member : {"char", "pinyin", "theme", "radical", "strokes", "ziLi", "words", "sentence"})
            c.insert(QLatin1String(member), entry.toObject().value(QLatin1String(member)));
    }
    QCOMPARE(c.value("char").toString(), QStringLiteral("马"));
    LearnLayoutEnv env(c);
    c.insert("scene", env.server.apiBase() + QStringLiteral("/scene-9a6c.webp"));
    env.routes->set("GET", "/characters/1", ScriptedReply::ok(c));
    ScriptedReply picture;
    picture.contentType = "image/webp";
    picture.body = file.readAll();
    env.routes->set("GET", "/scene-9a6c.webp", picture);
    env.ui = std::make_unique<UiView>();
    AssetNetworkFactory::install(env.ui->view.engine(), PictureHost::instance().authority + sharedTls().caCertificates());
    QVERIFY(env.ui->load("LearnPage { userId: 3 }", defaultWindowSize()));
    env.controller = qobject_cast<LearnSessionController *>(env.ui->root()->property("controller").value<QObject *>());
    QVERIFY(env.controller);
    env.controller->setAudio(env.audio.get());
    QQuickItem *frame = nullptr;
    QTRY_VERIFY((frame = env.item("learn-scene-frame")) && frame->property("pictureShown").toBool());
    QTest::qWait(300);
    const QImage shot = env.ui->grab(QStringLiteral("learn_recognize_served_scene"));
    // The outdoor backdrop's sky, right of the horse.
    const QPoint sky = frame->mapToScene(QPointF(frame->width() * 0.82, frame->height() * 0.32)).toPoint();
    const QColor shown = env.ui->pixelAt(shot, sky);
    QVERIFY2(shown.blue() > shown.red() + 20, qPrintable(shown.name()));
    QVERIFY2(env.ui->warnings.isEmpty(), qPrintable(env.ui->warnings.join('\n')));
}

// A character without a packaged scene shows the one the server names, from the asset host; an
// address that fails to load leaves the frame's own gradient, and the packaged scenes stay first.
void TestLearnLayout::aServedSceneFillsTheFrame_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("scene");
    QTest::addColumn<bool>("served");
    QTest::newRow("a served scene") << "马" << "/scenes/v1/9a6c.webp" << true;
    QTest::newRow("a scene that is missing") << "马" << "/scenes/v1/missing.webp" << false;
    QTest::newRow("a scene that is no picture") << "马" << "/scenes/v1/undecodable.webp" << false;
    QTest::newRow("no scene") << "马" << "" << false;
    QTest::newRow("the packaged scene wins") << "日" << "/scenes/v1/65e5.webp" << false;
}

void TestLearnLayout::aServedSceneFillsTheFrame()
{
    QFETCH(QString, character);
    QFETCH(QString, scene);
    QFETCH(bool, served);
    QJsonObject c = sun();
    c.insert("char", character);
    if (!scene.isEmpty())
        c.insert("scene", PictureHost::instance().base.resolved(QUrl(scene)).toString());
    LearnLayoutEnv env(c);
    QVERIFY(env.open(QSize(1024, 600)));
    QQuickItem *frame = env.item("learn-scene-frame");
    QVERIFY(frame);
    QQuickItem *picture = UiView::find(frame, QStringLiteral("scene-served-picture"));
    QVERIFY(picture);
    if (served)
        QTRY_VERIFY(frame->property("pictureShown").toBool());
    else
        QTest::qWait(300);
    QCOMPARE(picture->isVisible(), served);
    QTRY_COMPARE(frame->property("pictureShown").toBool(), served || character == QStringLiteral("日"));
    // The picture host's pictures are a flat peach (#FFD8B0): the frame shows it where the picture
    // is served, and its own gradient (or the packaged scene) elsewhere.
    const QImage shot = env.ui->grab(QStringLiteral("learn_scene_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    const QPoint middle = env.ui->centre(frame);
    const QColor shown = env.ui->pixelAt(shot, QPoint(middle.x(), frame->mapToScene(QPointF(0, frame->height() * 0.3)).toPoint().y()));
    QVERIFY2(sameColor(shown, QColor(0xFF, 0xD8, 0xB0), 10) == served, qPrintable(shown.name()));
    QVERIFY2(env.ui->warnings.isEmpty(), qPrintable(env.ui->warnings.join('\n')));
}

// Each step of 日 in turn: its character, its main control and "继续" in view as the step opens,
// and the answer band of the test, right and wrong, above the primary action.
void TestLearnLayout::stepsInView()
{
    QFETCH(QSize, size);
    const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    LearnLayoutEnv env;
    QVERIFY(env.open(size));
    QCOMPARE(env.controller->bodyState(), QStringLiteral("content"));

    QTRY_COMPARE(env.item("learn-character-glyph")->property("text").toString(), QStringLiteral("日"));
    for (const char *name : {"learn-character-glyph", "learn-character-hero", "learn-character-audio", "learn-meaning",
                             "learn-primary-action"})
        QVERIFY2(env.hidden(name).isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(name, env.hidden(name))));
    env.ui->grab(QStringLiteral("learn_layout_recognize_") + tag);
    VERIFY_REACHABLE(&env.ui->view);

    QVERIFY(env.toPractice());
    QTRY_VERIFY(env.item("learn-practice-word-1"));
    for (const char *name : {"learn-step-character", "learn-practice-word-0", "learn-practice-word-1",
                             "learn-primary-action"})
        QVERIFY2(env.hidden(name).isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(name, env.hidden(name))));
    env.ui->grab(QStringLiteral("learn_layout_practice_") + tag);
    VERIFY_REACHABLE(&env.ui->view);
    // The hint after the other card leaves both cards free to tap.
    QVERIFY(env.click(QStringLiteral("learn-practice-word-%1").arg(env.targetWordCard() == 0 ? 1 : 0)));
    QVERIFY(env.endVoice());
    QTRY_VERIFY(env.messageShown());
    for (const char *name : {"learn-practice-word-0", "learn-practice-word-1"})
        QVERIFY2(env.hidden(name).isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(name, env.hidden(name))));

    QVERIFY(env.toWrite());
    // The whole grid, the stroke guide, "清除重描" and "继续" in view wherever the window is wide
    // enough to set the grid beside the guide (a narrow window stacks them and scrolls).
    if (size.width() >= 1024) {
        QTRY_VERIFY(env.item("learn-write-canvas"));
        // The practice step's hint does not stay over the write step.
        QVERIFY(!env.messageShown());
        QTRY_VERIFY(!env.item("message-bar-bubble")->isVisible());
        for (const char *name : {"learn-write-canvas", "learn-stroke-guide", "learn-write-clear", "learn-primary-action"})
            QVERIFY2(env.hidden(name).isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(name, env.hidden(name))));
        env.ui->grab(QStringLiteral("learn_layout_write_") + tag);
        VERIFY_REACHABLE(&env.ui->view);
    }
    QVERIFY(env.toTest());
    const QStringList options = [&] {
        QStringList names;
        for (const QVariant &option : env.controller->testOptions())
            names << QStringLiteral("learn-test-option-%1").arg(option.toMap().value("id").toLongLong());
        return names;
    }();
    QCOMPARE(options.size(), 3);
    for (const QString &name : options + QStringList{"learn-test-audio", "learn-primary-action"})
        QVERIFY2(env.hidden(name).isEmpty(), qPrintable(name + ": " + env.hidden(name)));
    env.ui->grab(QStringLiteral("learn_layout_test_") + tag);
    VERIFY_REACHABLE(&env.ui->view);

    // A wrong answer: its band is read while the tiles stay in view; then back to practice.
    QVERIFY(env.click(env.optionName(false)));
    QTRY_COMPARE(env.item("learn-test-feedback-text")->property("text").toString(),
                 QStringLiteral("这个答案不对，马上回到练习再读一遍"));
    // "完成学习" pressed now is refused with a message, which covers neither the band nor the tiles.
    QVERIFY(env.click("learn-primary-action"));
    QTRY_VERIFY(env.messageShown());
    for (const QString &name : options + QStringList{"learn-test-feedback"})
        QVERIFY2(env.hidden(name).isEmpty(), qPrintable(name + ": " + env.hidden(name)));
    env.ui->grab(QStringLiteral("learn_layout_test_wrong_") + tag);
    VERIFY_REACHABLE(&env.ui->view);
    QVERIFY(env.stepIs("practice"));
    QVERIFY(env.toWrite());
    QVERIFY(env.click("learn-primary-action"));
    QVERIFY(env.stepIs("test"));
    QVERIFY(env.endVoice());
    QTRY_VERIFY(env.controller->testPromptPlayed());

    // The right answer, saved: the band and "完成学习" together.
    QVERIFY(env.click(env.optionName(true)));
    QTRY_VERIFY(env.controller->resultSaved());
    QTRY_COMPARE(env.item("learn-test-feedback-text")->property("text").toString(), QStringLiteral("答对了，学习记录已保存"));
    for (const QString &name : QStringList{"learn-test-feedback", "learn-primary-action"})
        QVERIFY2(env.hidden(name).isEmpty(), qPrintable(name + ": " + env.hidden(name)));
    env.ui->grab(QStringLiteral("learn_layout_test_right_") + tag);
    QVERIFY2(env.ui->warnings.isEmpty(), qPrintable(env.ui->warnings.join('\n')));
}

// At the smallest window, a voice that fails puts its band above each step; the step's character,
// main control and "继续" stay in view below it.
void TestLearnLayout::audioBandLeavesTheStepsInView()
{
    LearnLayoutEnv env;
    QVERIFY(env.open(kSmallest));
    QVERIFY(env.click("learn-character-audio"));
    QVERIFY(env.failVoice());
    QVERIFY(env.item("learn-audio-error")->isVisible());
    for (const char *name : {"learn-audio-error", "learn-character-glyph", "learn-character-audio", "learn-meaning",
                             "learn-primary-action"})
        QVERIFY2(env.hidden(name).isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(name, env.hidden(name))));
    env.ui->grab(QStringLiteral("learn_layout_recognize_audio_error"));
    QVERIFY(env.toPractice());

    QTRY_VERIFY(env.item("learn-practice-word-1"));
    QVERIFY(env.click(QStringLiteral("learn-practice-word-%1").arg(env.targetWordCard())));
    QVERIFY(env.failVoice());
    for (const char *name : {"learn-audio-error", "learn-step-character", "learn-practice-word-0", "learn-practice-word-1",
                             "learn-primary-action"})
        QVERIFY2(env.hidden(name).isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(name, env.hidden(name))));
    env.ui->grab(QStringLiteral("learn_layout_practice_audio_error"));
    QVERIFY(env.toWrite());

    // The test's prompt fails as the step opens.
    auto *setting = env.ui->root()->findChild<StrokeTracingSetting *>();
    QVERIFY(setting);
    setting->setStrokeAware(false);
    QVERIFY(env.traceAndGoOn());
    QVERIFY(env.failVoice());
    QStringList names{"learn-audio-error", "learn-test-audio", "learn-test-hint", "learn-primary-action"};
    for (const QVariant &option : env.controller->testOptions())
        names << QStringLiteral("learn-test-option-%1").arg(option.toMap().value("id").toLongLong());
    for (const QString &name : names)
        QVERIFY2(env.hidden(name).isEmpty(), qPrintable(name + ": " + env.hidden(name)));
    env.ui->grab(QStringLiteral("learn_layout_test_audio_error"));
    QVERIFY2(env.ui->warnings.isEmpty(), qPrintable(env.ui->warnings.join('\n')));
}

// The hub of today's lesson: its three characters and "开始本课学习" in view as it opens, with
// the way to the map beside it.
void TestLearnLayout::hubInView()
{
    QFETCH(QSize, size);
    LearnLayoutEnv env;
    QVERIFY(env.load(size, "LearnHubPage { anchors.fill: parent; userId: 3; childId: 7 }"));
    QTRY_VERIFY_WITH_TIMEOUT(env.item("learn-hub-start") && env.item("learn-hub-start")->isEnabled(), 10000);
    QCOMPARE(env.item("learn-hub-start")->property("label").toString(), QStringLiteral("开始本课学习"));
    settleLayout(&env.ui->view);
    const QList<QQuickItem *> above{env.item("learn-hub-title-bar"), env.item("learn-hub-start"), env.item("learn-hub-map")};
    // The whole cards at the default size; at the smallest the lesson scrolls under the footer
    // below their characters.
    QStringList names{"learn-hub-start", "learn-hub-map"};
    for (int id = 1; id <= 3; ++id)
        names << (size == kSmallest ? QStringLiteral("learn-hub-char-%1-glyph") : QStringLiteral("learn-hub-char-%1")).arg(id);
    for (const QString &name : names) {
        const QString why = whyHidden(&env.ui->view, env.item(name), above);
        QVERIFY2(why.isEmpty(), qPrintable(name + ": " + why));
    }
    env.ui->grab(QStringLiteral("learn_layout_hub_%1x%2").arg(size.width()).arg(size.height()));
    QVERIFY2(env.ui->warnings.isEmpty(), qPrintable(env.ui->warnings.join('\n')));
}

QTEST_MAIN(TestLearnLayout)
#include "tst_learn_layout.moc"
