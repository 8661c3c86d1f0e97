// The child selection page and the account switcher from the real QML module, with the
// authentication state signed in against the scriptable HTTPS server.

#include "accessibility_check.h"
#include "page_session.h"
#include "presentation/child/child_select_controller.h"
#include "presentation/theme/app_theme.h"
#include "presentation/widgets/child_profile.h"
#include "ui_harness.h"

#include <QQmlProperty>
#include <QtQml/qqmlextensionplugin.h>

// Drives the page as a user would and compares what it shows, what the session holds and what the
// server was asked. The page tests get a signed-in page from page(), which scripts the replies to
// login and child list first; a test that needs other answers then replaces the handler, acts on
// items by object name and waits for the outcome. One server serves the whole run and keeps the
// last handler it was given, so a test must script the routes it uses. The switcher tests load
// their component alone from inline QML without a session, and childProfileRules() calls the
// static helpers directly.
Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;

namespace {

// An argument left at its default leaves its key out, which is a different case from a null value:
// child(3, "小红") gives {"id": 3, "name": "小红"}, while passing QJsonValue::Null as the age adds
// "age": null.
QJsonObject child(int id, const QString &name = QString(), QJsonValue age = QJsonValue::Undefined)
{
    QJsonObject c{{"id", id}};
    // Tests for null, not for empty: a QString holding "" would still be sent as a name.
    if (!name.isNull())
        c.insert("name", name);
    if (!age.isUndefined())
        c.insert("age", age);
    return c;
}

} // namespace

// Members are destroyed in reverse order, so the server goes before the certificate it was built
// with, and the temporary directory goes last.
class TestChildPages : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    TestTls tls;
    // A pointer because the server can only be built once initTestCase() has filled tls.
    std::unique_ptr<TestServer> server;

    // The page over a device signed in as account 7 whose child list the server answers with
    // `children` (or refuses, when `childrenReply` is given).
    struct Page {
        // Declared before ui, so the session outlives the view and the QML loaded in it.
        PageSession session;
        UiView ui;
        // Not owned here: it belongs to the loaded page and must not be used once the view has
        // dropped that page. It stays null when sign-in, loading or the cast fails, and page()
        // takes that as its sign of failure.
        ChildSelectController *controller = nullptr;

        // A constructor has no result to return, so each failing step just returns early and
        // leaves controller null.
        Page(const TestServer &server, const TestTls &tls, QSize size) : session(server, tls)
        {
            // Signing in comes before loading, so the page starts with an account whose children
            // it can show.
            if (!await(session.auth()->login("mama", "password1")))
                return;
            if (!ui.load("ChildSelectPage {}", size))
                return;
            controller = qobject_cast<ChildSelectController *>(ui.root()->property("controller").value<QObject *>());
        }
        QQuickItem *item(const QString &name) const { return ui.item(name); }
        // Reads the QML property by name, so it serves every item type that has a text. An item
        // without that property gives an empty string rather than an error.
        QString text(const QString &name) const { return item(name)->property("text").toString(); }
    };

    // Returns null when the page could not be set up. Callers check this with QVERIFY themselves,
    // because that macro only leaves the function it stands in and so could not end the test from
    // here.
    std::unique_ptr<Page> page(const QJsonArray &children, QSize size = QSize(390, 844),
                               std::optional<ScriptedReply> childrenReply = std::nullopt)
    {
        // Set before Page is built, since its constructor already signs in. The userId 7 given
        // here is the one creatingRunsOnce() expects to find in the posted body.
        server->setHandler(routeTable({{"POST /users/login", ScriptedReply::ok(QJsonObject{{"token", "tok"}, {"userId", 7}})},
                                   {"GET /users/children", childrenReply.value_or(ScriptedReply::ok(children))}}));
        auto p = std::make_unique<Page>(*server, tls, size);
        // Drops the requests of signing in and loading, so that a test counts only what it causes
        // itself; blankNameChangesNothing() relies on this to expect 0.
        server->clearRequests();
        return p->controller ? std::move(p) : nullptr;
    }

private slots:
    // Qt Test runs this once before the first test. The last three steps depend on each other in
    // this order: the certificate needs the directory's path, and the server needs the
    // certificate.
    void initTestCase()
    {
        initUi();
        withoutSecretService();
        dir = makeTempDir();
        tls = TestTls::create(dir->path());
        server = std::make_unique<TestServer>(tls);
    }

    // Runs before each test function and again for each of its data rows. It clears the recorded
    // requests but leaves the handler in place.
    void init() { server->clearRequests(); }

    void noChildrenShowsOnlyTheCreateForm()
    {
        auto p = page({});
        QVERIFY(p);
        QCOMPARE(p->text("child-title"), QStringLiteral("选择孩子"));
        QVERIFY(!p->item("child-error")->isVisible());
        QCOMPARE(p->controller->children().size(), 0);
        QVERIFY(!UiView::find(p->ui.root(), QStringLiteral("child-card-1")));
        QCOMPARE(p->text("child-create-heading"), QStringLiteral("先创建孩子档案"));
        QQuickItem *input = p->item("child-name-input");
        QVERIFY(input->isVisible());
        QCOMPARE(input->property("label").toString(), QStringLiteral("孩子昵称"));
        QCOMPARE(input->property("maximumLength").toInt(), 20);
        QCOMPARE(p->item("child-create")->property("label").toString(), QStringLiteral("创建并进入"));
        // The button is enabled even with nothing typed; a blank name is dealt with on the press,
        // see blankNameChangesNothing().
        QVERIFY(p->item("child-create")->isEnabled());
        // Nothing else in the list: the error row (hidden), the create panel and a spacer.
        int shown = 0;
        // An item adds 1 only when it is visible and taller than 8, so a thin spacer adds 0 and
        // the create panel is the one that counts.
        for (QQuickItem *i : p->item("child-list")->childItems())
            shown += i->isVisible() && i->height() > 8;
        QCOMPARE(shown, 1);
        p->ui.grab(QStringLiteral("child_select_empty_390"));
        p->ui.resize(QSize(1024, 720));
        p->ui.grab(QStringLiteral("child_select_empty_1024"));
        // Checked last, so that warnings raised by the resize count as well.
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void cardsShowNameAndAge_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("age"); // empty: no second line
        QTest::newRow("name and age") << child(3, "小明", 5) << "小明" << "5 岁";
        QTest::newRow("no name") << child(3, QString(), 4) << "孩子" << "4 岁";
        // Built by hand because child() takes the name as a QString and cannot write a JSON null:
        // a null QString would leave the key out, which is the row above.
        QTest::newRow("null name") << QJsonObject{{"id", 3}, {"name", QJsonValue::Null}} << "孩子" << "";
        QTest::newRow("no age") << child(3, "小红") << "小红" << "";
        QTest::newRow("null age") << child(3, "小红", QJsonValue::Null) << "小红" << "";
        // Zero is a real age and must not be treated like a missing one.
        QTest::newRow("age 0") << child(3, "宝宝", 0) << "宝宝" << "0 岁";
        // The age need not be whole, and the fraction is shown without rounding.
        QTest::newRow("half a year") << child(3, "宝宝", 3.5) << "宝宝" << "3.5 岁";
    }

    void cardsShowNameAndAge()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, name);
        QFETCH(QString, age);
        // Every row uses id 3, which gives the object names child-card-3, child-card-3-name and
        // child-card-3-age. The second child is there to compare positions with.
        auto p = page({entry, child(8, "乙")});
        QVERIFY(p);
        QCOMPARE(p->text("child-card-3-name"), name);
        // The accessible name is the child's name alone; keyboard() checks that the age is given
        // as the description.
        QCOMPARE(UiView::accessibleName(p->item("child-card-3")), name);
        QQuickItem *ageLine = p->item("child-card-3-age");
        // Without an age the line must be hidden, not merely empty.
        QCOMPARE(ageLine->isVisible(), !age.isEmpty());
        QCOMPARE(ageLine->property("text").toString(), age);
        QCOMPARE(p->text("child-create-heading"), QStringLiteral("添加另一个孩子"));
        // In list order.
        QVERIFY(p->item("child-card-3")->y() < p->item("child-card-8")->y());
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void tappingACardSelectsThatChild()
    {
        auto p = page({child(3, "小明", 5), child(4, "小红")});
        QVERIFY(p);
        // Nothing is chosen beforehand, so the 4 found below can only come from the click. Tapping
        // the second card also rules out a page that just takes the first child.
        QVERIFY(!p->session.auth()->state().currentChildId);
        p->ui.click(p->item("child-card-4"));
        QCOMPARE(p->session.auth()->state().currentChildId, std::optional<qint64>(4));
        // The choice must be in the store as well as in memory. Neither is waited for, so both
        // have to be done when click() returns.
        QCOMPARE(p->session.store.store->getInt("current_child_id"), std::optional<qint64>(4));
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    // Another parent may sign in: the page signs the account out, on the server too.
    void signingOutFromTheChildList()
    {
        auto p = page({child(3, "小明", 5)});
        QVERIFY(p);
        // Replaces the whole route table: from here on only the logout is scripted.
        server->setHandler(routeTable({{"POST /users/logout", ScriptedReply::ok(QJsonValue())}}));
        QCOMPARE(UiView::accessibleName(p->item("child-sign-out")), QStringLiteral("退出登录"));
        p->ui.click(p->item("child-sign-out"));
        QTRY_VERIFY(!p->session.auth()->isAuthenticated());
        QVERIFY(!p->session.store.store->contains("user_id"));
        // Waited for separately, because the account may already be signed out locally before the
        // request has reached the server.
        QTRY_COMPARE(requestsTo(*server, "POST /users/logout").size(), 1);
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    // Three attempts, two clicks and a direct create(), must lead to a single request.
    void creatingRunsOnce()
    {
        auto p = page({child(3, "小明")});
        QVERIFY(p);
        // The delay of 300 ms keeps the creation open long enough to check the busy button and try
        // again meanwhile.
        server->setHandler(routeTable({{"POST /users/children",
                                    delayed(ScriptedReply::ok(QJsonObject{{"id", 9}, {"name", "小新"}}), 300)}}));
        QQuickItem *input = p->item("child-name-input");
        // Typed keys go to the item with active focus, so the input needs it first.
        input->forceActiveFocus();
        p->ui.type(QStringLiteral(" 小新 "));
        QQuickItem *button = p->item("child-create");
        p->ui.click(button);
        QCOMPARE(button->property("label").toString(), QStringLiteral("创建中…"));
        QVERIFY(!button->isEnabled());
        p->ui.click(button);
        p->controller->create(); // also the confirm key of the input
        QTRY_VERIFY(!p->controller->creating());
        QCOMPARE(button->property("label").toString(), QStringLiteral("创建并进入"));
        QVERIFY(button->isEnabled());
        const QList<ReceivedRequest> posts = requestsTo(*server, "POST /users/children");
        QCOMPARE(posts.size(), 1);
        // Typed as " 小新 " with a space on each side, posted without them.
        QCOMPARE(posts.first().jsonBody().value("name"), QJsonValue("小新"));
        QCOMPARE(posts.first().jsonBody().value("userId"), QJsonValue(7));
        // The new child, id 9 from the reply, becomes the current one without being tapped,
        // although child 3 was already in the list.
        QCOMPARE(p->session.auth()->state().currentChildId, std::optional<qint64>(9));
        // The input keeps what was typed.
        QCOMPARE(input->property("text").toString(), QStringLiteral(" 小新 "));
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    // A creation under way must finish even when the page that started it is gone.
    void pageGoneBeforeTheChildIsCreated()
    {
        auto p = page({});
        QVERIFY(p);
        server->setHandler(routeTable({{"POST /users/children",
                                    delayed(ScriptedReply::ok(QJsonObject{{"id", 9}, {"name", "小新"}}), 200)}}));
        p->item("child-name-input")->setProperty("text", QStringLiteral("小新"));
        p->ui.click(p->item("child-create"));
        // Makes sure the request is still open when the page is dropped; otherwise the test would
        // show nothing about a late reply.
        QVERIFY(p->controller->creating());
        // From here on p->controller dangles, so the rest looks only at the session, which Page
        // owns and the QML does not.
        p->ui.view.setSource(QUrl()); // the page goes with its controller
        QVERIFY(!p->ui.view.rootObject());
        QTRY_COMPARE(p->session.auth()->state().currentChildId, std::optional<qint64>(9));
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    // The server answers with a child whose "id" is no number: the creation fails inside the
    // holder, and the button still comes back.
    void creationThatThrowsEndsTheSpinner()
    {
        auto p = page({});
        QVERIFY(p);
        server->setHandler(routeTable({{"POST /users/children", ScriptedReply::ok(QJsonObject{{"id", "x9"}, {"name", "小新"}})}}));
        p->item("child-name-input")->setProperty("text", QStringLiteral("小新"));
        QQuickItem *button = p->item("child-create");
        p->ui.click(button);
        // Proves that a creation was really sent. The next wait alone would also pass if none had
        // ever started, since creating() is false then too.
        QTRY_VERIFY(!requestsTo(*server, "POST /users/children").isEmpty());
        QTRY_VERIFY(!p->controller->creating());
        QCOMPARE(button->property("label").toString(), QStringLiteral("创建并进入"));
        QVERIFY(button->isEnabled());
        // The failed creation must not leave any child chosen.
        QVERIFY(!p->session.auth()->state().currentChildId);
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void blankNameChangesNothing()
    {
        auto p = page({});
        QVERIFY(p);
        // Three spaces have nothing left once trimmed, so the press sends no request and shows no
        // error either.
        p->item("child-name-input")->setProperty("text", QStringLiteral("   "));
        p->ui.click(p->item("child-create"));
        QTRY_VERIFY(!p->controller->creating());
        QCOMPARE(server->requests().size(), 0);
        QVERIFY(!p->item("child-error")->isVisible());
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void failedCreationShowsTheError()
    {
        auto p = page({});
        QVERIFY(p);
        // The page shows the message from the reply, not the code "DUP". In
        // failedLoadOffersReload() the reply is scripted without a message and the page's own
        // wording appears.
        server->setHandler(routeTable({{"POST /users/children", ScriptedReply::envelope(400, false, {}, "DUP", "名字已被使用")}}));
        p->item("child-name-input")->setProperty("text", QStringLiteral("小新"));
        p->ui.click(p->item("child-create"));
        QTRY_VERIFY(!p->controller->creating());
        QVERIFY(p->item("child-error")->isVisible());
        QCOMPARE(p->text("child-error-text"), QStringLiteral("名字已被使用"));
        QCOMPARE(p->item("child-error-text")->property("color").value<QColor>(),
                 AppTheme::lightTheme().colorScheme.error);
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void failedLoadOffersReload()
    {
        // Only the child list fails here. The login still succeeds, so the page loads and page()
        // does not return null.
        auto p = page({}, QSize(390, 844), ScriptedReply::envelope(500, false));
        QVERIFY(p);
        // Kept across the reload: the same item is expected to be hidden afterwards.
        QQuickItem *error = p->item("child-error");
        QVERIFY(error->isVisible());
        QCOMPARE(p->text("child-error-text"), QStringLiteral("孩子档案加载失败"));
        QCOMPARE(p->text("child-reload"), QStringLiteral("重新加载"));
        p->ui.grab(QStringLiteral("child_select_error_390"));

        // Switched before the click, so that the next load gets the two children.
        server->setHandler(routeTable({{"GET /users/children", ScriptedReply::ok(QJsonArray{child(3, "小明", 5), child(4, "小红")})}}));
        p->ui.click(p->item("child-reload"));
        QTRY_VERIFY(p->item("child-card-3"));
        QVERIFY(!error->isVisible());
        // The failed first load is not counted, since page() cleared the requests after it; the 1
        // is the reload.
        QCOMPARE(requestsTo(*server, "GET /users/children").size(), 1);
        QVERIFY(p->item("child-card-4"));
        QCOMPARE(p->text("child-create-heading"), QStringLiteral("添加另一个孩子"));
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void assistiveTechnologyReachesEveryText_data()
    {
        QTest::addColumn<QJsonArray>("children");
        QTest::addColumn<bool>("loadFails");
        QTest::newRow("no child yet") << QJsonArray{} << false;
        QTest::newRow("two children") << QJsonArray{child(3, "小明", 5), child(4, "小红")} << false;
        QTest::newRow("the list failed to load") << QJsonArray{} << true;
    }

    void assistiveTechnologyReachesEveryText()
    {
        QFETCH(QJsonArray, children);
        QFETCH(bool, loadFails);
        // The reply is wrapped in an optional to give both arms of the conditional a common type.
        auto p = page(children, QSize(390, 844),
                      loadFails ? std::optional(ScriptedReply::envelope(500, false)) : std::nullopt);
        QVERIFY(p);
        // Confirms the page is in the state the row describes before its accessibility is
        // examined.
        QCOMPARE(p->item("child-error")->isVisible(), loadFails);
        const QStringList problems = accessibilityProblems(&p->ui.view);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void keyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    // Tab goes from the title bar's sign-out through the cards in list order, then the form; a key
    // on the second card chooses that child, as does a screen reader's press.
    void keyboard()
    {
        QFETCH(int, key);
        auto p = page({child(3, "小明", 5), child(4, "小红")});
        QVERIFY(p);
        QCOMPARE(p->ui.tabThrough(5),
                 (QStringList{"child-sign-out", "child-card-3", "child-card-4", "child-name-input", "child-create"}));
        // Ends with the focus on child-card-4, which the key press below depends on.
        QCOMPARE(p->ui.tabThrough(3), (QStringList{"child-sign-out", "child-card-3", "child-card-4"}));
        QVERIFY(p->ui.focusChangesLook(p->item("child-card-4"))); // the focus ring
        // Sent to the window, which passes it to the focused item.
        QTest::keyClick(&p->ui.view, Qt::Key(key));
        QCOMPARE(p->session.auth()->state().currentChildId, std::optional<qint64>(4));
        // A screen reader hears the first card's age and may press it, which chooses that child.
        QAccessibleInterface *first = QAccessible::queryAccessibleInterface(p->item("child-card-3"));
        QVERIFY(first && first->actionInterface());
        QCOMPARE(first->text(QAccessible::Description), QStringLiteral("5 岁"));
        // Child 4 is current by now, so this also shows that pressing another card replaces an
        // earlier choice.
        first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(p->session.auth()->state().currentChildId, std::optional<qint64>(3));
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void screenshots_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024") << QSize(1024, 720);
        QTest::newRow("390") << QSize(390, 844);
    }

    // Not a check beyond the warnings: two children, for looking at.
    void screenshots()
    {
        QFETCH(QSize, size);
        auto p = page({child(3, "小明", 5), child(4, "小红")}, size);
        QVERIFY(p);
        p->ui.grab(QStringLiteral("child_select_two_%1").arg(size.width()));
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void childProfileRules_data()
    {
        QTest::addColumn<QVariantMap>("child");
        QTest::addColumn<QVariant>("current");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("age");
        QTest::addColumn<bool>("isCurrent");
        // An invalid QVariant, which is how an undefined value arrives from QML.
        const QVariant none;
        QTest::newRow("named, current") << QVariantMap{{"id", 3}, {"name", "小明"}, {"age", 5}} << QVariant(3) << "小明"
                                        << "5 岁" << true;
        QTest::newRow("no name") << QVariantMap{{"id", 4}} << QVariant(3) << "孩子" << "" << false;
        QTest::newRow("empty name") << QVariantMap{{"id", 4}, {"name", ""}} << none << "孩子" << "" << false;
        // Two cases in one row: the number 7 is not accepted as a name, and the id 4 matches a
        // current id of 4.0, as the ids are compared by value and not by type.
        QTest::newRow("name not a text") << QVariantMap{{"id", 4}, {"name", 7}} << QVariant(4.0) << "孩子" << ""
                                         << true;
        // A null converted to a number would be 0 and match this id, yet null has to mean that no
        // child is current.
        QTest::newRow("null current") << QVariantMap{{"id", 0}} << QVariant::fromValue(nullptr) << "孩子" << ""
                                      << false;
        // 1 << 40 is 1099511627776, too large for 32 bits, so the ids must be compared without
        // narrowing.
        QTest::newRow("large id") << QVariantMap{{"id", qint64(1) << 40}} << QVariant(qint64(1) << 40) << "孩子" << ""
                                  << true;
    }

    // The fetched map is also called child and hides the helper function of that name in here.
    void childProfileRules()
    {
        QFETCH(QVariantMap, child);
        QFETCH(QVariant, current);
        QTEST(ChildProfile::displayName(child), "name");
        QTEST(ChildProfile::ageLine(child), "age");
        QTEST(ChildProfile::isCurrent(child, current), "isCurrent");
    }

    void switcherTaps_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("tapped");
        QTest::addColumn<int>("selected"); // 0: nothing
        QTest::newRow("enabled, another chip") << true << 4 << 4;
        QTest::newRow("enabled, a chip without name") << true << 5 << 5;
        // Tapping the chip that is already current reports nothing, so a handler is not run for a
        // change that did not happen.
        QTest::newRow("enabled, the selected chip") << true << 3 << 0;
        QTest::newRow("disabled, another chip") << false << 4 << 0;
        QTest::newRow("disabled, the selected chip") << false << 3 << 0;
    }

    void switcherTaps()
    {
        QFETCH(bool, enabled);
        QFETCH(int, tapped);
        QFETCH(int, selected);
        UiView ui;
        // The outer Item only collects: each childSelected signal appends its id to picked, so a
        // signal sent twice would show as a size of 2. Child 3 is current from the start.
        QVERIFY(ui.load("Item { property var picked: []\n"
                        "  ChildAccountSwitcher { objectName: 'switcher'; anchors.fill: parent; anchors.margins: 16\n"
                        "    childProfiles: [{id: 3, name: '小明'}, {id: 4, name: '小红', age: 6}, {id: 5}]\n"
                        "    currentChildId: 3\n"
                        "    onChildSelected: (childId) => parent.picked = parent.picked.concat([childId]) } }",
                        QSize(390, 160)));
        QQuickItem *switcher = ui.item(QStringLiteral("switcher"));
        // Disabling an item disables its children too, so this reaches the chips inside the
        // switcher.
        switcher->setEnabled(enabled);
        ui.click(ui.item(QStringLiteral("child-%1").arg(tapped)));
        const QVariantList picked = ui.root()->property("picked").toList();
        // A selected of 0 expects an empty list, any other value exactly one entry.
        QCOMPARE(picked.size(), selected ? 1 : 0);
        if (selected)
            QCOMPARE(picked.first().toInt(), selected);
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    void switcherMarksTheCurrentChild()
    {
        UiView ui;
        QVERIFY(ui.load("ChildAccountSwitcher {\n"
                        "  childProfiles: [{id: 3, name: '小明'}, {id: 4, name: '小红'}, {id: 5}, {id: 6, name: '朵朵'},"
                        " {id: 7, name: '乐乐'}, {id: 8, name: '安安'}]\n"
                        "  currentChildId: 4 }",
                        QSize(300, 160)));
        const ThemePalette palette = AppTheme::palette();
        // Covers a chip that is not current, the current one and one without a name.
        for (int id : {3, 4, 5}) {
            const bool selected = id == 4;
            const QString key = QStringLiteral("child-%1").arg(id);
            QQuickItem *glyph = ui.item(key + "-glyph");
            QCOMPARE(glyph->property("name").toString(), selected ? QStringLiteral("checkCircle") : QStringLiteral("face"));
            QVERIFY(glyph->property("valid").toBool());
            QQuickItem *background = ui.item(key + "-background");
            // border.color is a grouped property; QObject::property() does not follow the dotted
            // path, QQmlProperty does.
            QCOMPARE(QQmlProperty::read(background, "border.color").value<QColor>(), selected ? palette.primary : palette.outline);
            const QColor fill = background->property("color").value<QColor>();
            // Only the current chip may be translucent: an alpha below 255 for child 4, exactly
            // 255 for 3 and 5.
            QCOMPARE(fill.alpha() < 255, selected); // a tint of the primary colour
        }
        QCOMPARE(ui.item("child-5-label")->property("text").toString(), QStringLiteral("孩子"));
        // Six chips do not fit one line of 300: they wrap.
        QVERIFY(ui.item("child-8")->y() > ui.item("child-3")->y());
        QVERIFY(!ui.item("child-switcher-empty")->isVisible());
        ui.grab(QStringLiteral("child_switcher"));
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    void switcherWithoutChildren()
    {
        UiView ui;
        // With no chips to show, the component puts a hint in their place. A null currentChildId
        // must be accepted without a QML warning.
        QVERIFY(ui.load("ChildAccountSwitcher { childProfiles: []; currentChildId: null }", QSize(300, 60)));
        QQuickItem *empty = ui.item(QStringLiteral("child-switcher-empty"));
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->property("text").toString(), QStringLiteral("暂无孩子档案，请先添加孩子"));
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }
};

// The class has Q_OBJECT in a .cpp file, so its generated moc code has to be included below or the
// test would not link.
QTEST_MAIN(TestChildPages)
#include "tst_child_pages.moc"
