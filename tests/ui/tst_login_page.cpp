// The sign-in page from the real QML module, against the scriptable HTTPS server: the e-mail
// rule, the checks made before anything is sent, service failures, the code countdown, the mode
// switch, and the shared message bar.

#include "accessibility_check.h"
#include "page_session.h"
#include "presentation/login/login_controller.h"
#include "presentation/theme/app_theme.h"
#include "ui_harness.h"

#include <QScopeGuard>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

// Drives the sign-in page as a user would while a local server gives scripted answers. A test
// usually sets the server's routes, builds a Page with its own session and view, acts on fields,
// buttons or the controller, and then compares the page, the message bar and the requests
// received. The server lives through the whole run and is the state the tests share, so init()
// empties its request list and routes before each run of a test. Routes therefore have to be set
// inside the test, before the action that sends something.
Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;

// Lets a ScriptedReply be held in a QVariant, which the data tables with a reply column need. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// A refusal that carries a text, which the page is expected to show word for word. Rows for a
// refusal without a text call envelope() directly and expect the page's own wording.
ScriptedReply refused(const QString &error)
{
    return ScriptedReply::envelope(400, false, {}, QStringLiteral("REFUSED"), error);
}

// Both fields are needed for a successful sign-in: serverAnswers() has a row with a token but no
// userId, and that one is rejected as incomplete.
ScriptedReply signedIn()
{
    return ScriptedReply::ok(QJsonObject{{"token", "tok-1"}, {"userId", 7}});
}

} // namespace

class TestLoginPage : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Made from the path of dir. Members are destroyed in reverse order, so the server goes first,
    // then this, and the temporary directory last.
    TestTls tls;
    std::unique_ptr<TestServer> server;

    // The page loaded over a fresh device; its controller and message bar.
    struct Page {
        // Declared before ui so that the session exists when the QML is loaded and is destroyed
        // only after the view and its page.
        PageSession session;
        UiView ui;
        // Neither this pointer nor bar owns anything: both objects belong to the loaded page and
        // are gone once the view's source is cleared. They stay null when loading fails.
        LoginController *controller = nullptr;
        QQuickItem *bar = nullptr;

        // A constructor cannot report failure by a return value, so a failed load leaves the two
        // pointers null, and page() turns that into an empty result.
        Page(const TestServer &server, const TestTls &tls, QSize size = QSize(390, 844)) : session(server, tls)
        {
            if (!ui.load("LoginPage {}", size))
                return;
            controller = qobject_cast<LoginController *>(ui.root()->property("controller").value<QObject *>());
            bar = ui.item(QStringLiteral("message-bar"));
        }
        // Looks the item up afresh on each call. text() and type() use the result without a null
        // check, so the name has to exist on the page.
        QQuickItem *item(const char *name) const { return ui.item(QLatin1String(name)); }
        QString text(const char *name) const { return item(name)->property("text").toString(); }
        // Writes the property directly, with no focus and no key events. Tests about real typing
        // set the focus and use ui.type() instead.
        void type(const char *name, const QString &text) { item(name)->setProperty("text", text); }
        QString message() const { return bar->property("text").toString(); }
        // Brings the page into the wanted mode first, by the same click a user makes, and then
        // sets all four fields. In sign-in mode the code and nickname fields are hidden but still
        // exist, so writing to them works.
        void fill(bool loginMode, const QString &account, const QString &password, const QString &code,
                  const QString &nickname)
        {
            if (controller->loginMode() != loginMode)
                ui.click(item("auth-mode-switch"));
            type("auth-account", account);
            type("auth-password", password);
            type("auth-code", code);
            type("auth-nickname", nickname);
        }
    };

    std::unique_ptr<Page> page(QSize size = QSize(390, 844))
    {
        auto p = std::make_unique<Page>(*server, tls, size);
        // The two results have different types, so p would count as an ordinary variable here and
        // be copied, which unique_ptr forbids; hence the explicit move. Callers check for null
        // with QVERIFY, so a page that did not load fails its test at once.
        return p->controller && p->bar ? std::move(p) : nullptr;
    }

private slots:
    void initTestCase()
    {
        initUi();
        withoutSecretService();
        // The order matters: the directory gives the path for the TLS material, and the server is
        // built from that material.
        dir = makeTempDir();
        tls = TestTls::create(dir->path());
        server = std::make_unique<TestServer>(tls);
    }

    // Qt Test calls this before each data row as well, not just once per test function. Checks
    // such as "exactly one request" depend on the list starting empty.
    void init()
    {
        server->clearRequests();
        server->setHandler(routeTable({}));
    }

    void emailRule_data()
    {
        // Together the rows describe the rule: exactly one @ with something before it, then a dot
        // with something on both sides, and no blank anywhere. In "a@.c" the dot follows the @
        // directly, so the part between them is empty and the address fails.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("one-letter parts") << "a@b.c" << true;
        QTest::newRow("usual address") << "mama.li@mail.example.cn" << true;
        QTest::newRow("several dots after @") << "a@b.c.d" << true;
        QTest::newRow("no dot after @") << "a@bc" << false;
        QTest::newRow("dot only before @") << "a.b@c" << false;
        QTest::newRow("nothing after the dot") << "a@b." << false;
        QTest::newRow("nothing between @ and dot") << "a@.c" << false;
        QTest::newRow("nothing before @") << "@b.c" << false;
        QTest::newRow("blank in the name") << "a b@c.d" << false;
        QTest::newRow("blank after @") << "a@ b.c" << false;
        QTest::newRow("blank at the end") << "a@b.c " << false;
        QTest::newRow("blank at the start") << " a@b.c" << false;
        // U+3000 is the wide blank of Chinese text. It is written as an escape because it can
        // hardly be told from other blanks in the source.
        QTest::newRow("ideographic space") << QStringLiteral("a@b.\u3000c") << false;
        QTest::newRow("tab") << "a@b.\tc" << false;
        QTest::newRow("second @") << "a@b@c.d" << false;
        QTest::newRow("second @ after the dot") << "a@b.c@d" << false;
        QTest::newRow("no @") << "ab.c" << false;
        QTest::newRow("empty") << "" << false;
        // Letters are not limited to ASCII, neither before the @ nor in the domain.
        QTest::newRow("Chinese name") << QStringLiteral("妈妈@例子.中国") << true;
    }

    void emailRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isValidEmail(text), valid);
    }

    void everyInputIsNamedForAssistiveTechnology_data()
    {
        QTest::addColumn<bool>("loginMode");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("password");
        // The account field appears twice because its label depends on the mode: sign-in also
        // takes an account name, registration an e-mail address only.
        QTest::newRow("account") << true << "auth-account" << "邮箱/账号" << false;
        QTest::newRow("password") << true << "auth-password" << "密码" << true;
        QTest::newRow("register: e-mail") << false << "auth-account" << "邮箱" << false;
        QTest::newRow("register: code") << false << "auth-code" << "6位验证码" << false;
        QTest::newRow("register: nickname") << false << "auth-nickname" << "昵称" << false;
        QTest::newRow("register: password") << false << "auth-password" << "密码" << true;
    }

    // As under a screen reader: with accessibility active, Qt's text field sets up its own
    // accessible properties. Every input keeps its label as name and as description, the one
    // a screen reader announces for a password field.
    void everyInputIsNamedForAssistiveTechnology()
    {
        QFETCH(bool, loginMode);
        QFETCH(QString, field);
        QFETCH(QString, label);
        QFETCH(bool, password);
        // Has to come before the page is created, since the text fields set up their accessible
        // properties according to this state.
        QAccessible::setActive(true);
        // QVERIFY and QCOMPARE leave the function on failure. The guard switches accessibility off
        // on those paths too, so later tests are not affected.
        const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
        auto p = page();
        QVERIFY(p);
        if (!loginMode)
            p->ui.click(p->item("auth-mode-switch"));
        QQuickItem *input = p->ui.item(field);
        QTRY_VERIFY(input->isVisible());
        // The field is filled so that the checks below also prove that the typed text does not
        // take the place of the label.
        p->type(qPrintable(field), QStringLiteral("secret-1"));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(input);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::EditableText);
        QCOMPARE(a->text(QAccessible::Name), label);
        QCOMPARE(a->text(QAccessible::Description), label);
        // The state flags are one-bit fields of an integer type; the cast gives QCOMPARE two
        // values of the same type.
        QCOMPARE(bool(a->state().passwordEdit), password);
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void assistiveTechnologyReachesEveryText_data()
    {
        QTest::addColumn<bool>("loginMode");
        QTest::addColumn<QString>("message"); // empty: none shown
        QTest::newRow("sign-in") << true << "";
        QTest::newRow("registration") << false << "";
        QTest::newRow("sign-in with a message") << true << "密码至少需要8位";
        QTest::newRow("registration with a message") << false << "请输入昵称";
    }

    // Each screen of the page as a screen reader meets it: every text has a node, every control
    // a name.
    void assistiveTechnologyReachesEveryText()
    {
        QFETCH(bool, loginMode);
        QFETCH(QString, message);
        auto p = page();
        QVERIFY(p);
        if (!loginMode)
            p->ui.click(p->item("auth-mode-switch"));
        // The nickname field is visible only in registration, so it tells when the mode switch has
        // taken effect. In sign-in mode this passes at once.
        QTRY_COMPARE(p->item("auth-nickname")->isVisible(), !loginMode);
        if (!message.isEmpty()) {
            // The controller's signal is emitted directly, so the bar appears without filling in
            // and submitting the form.
            emit p->controller->message(message);
            QTRY_VERIFY(p->ui.item(QStringLiteral("message-bar-bubble"))->isVisible());
        }
        const QStringList problems = accessibilityProblems(&p->ui.view);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void tabOrder_data()
    {
        QTest::addColumn<bool>("loginMode");
        QTest::addColumn<QStringList>("order");
        // The test starts with the focus in the account field, so that field comes last: four Tabs
        // lead through the other three items and back to it. Registration needs seven.
        QTest::newRow("sign-in") << true
                                 << QStringList{"auth-password", "auth-submit", "auth-mode-switch", "auth-account"};
        QTest::newRow("registration")
            << false
            << QStringList{"auth-code", "send-email-code", "auth-nickname", "auth-password", "auth-submit",
                           "auth-mode-switch", "auth-account"};
    }

    // Tab goes down the form, field by field, to the two buttons and round again.
    void tabOrder()
    {
        QFETCH(bool, loginMode);
        QFETCH(QStringList, order);
        auto p = page();
        QVERIFY(p);
        if (!loginMode)
            p->ui.click(p->item("auth-mode-switch"));
        QTRY_COMPARE(p->item("auth-nickname")->isVisible(), !loginMode);
        // Gives the walk a fixed starting point; the expected lists hold only from here.
        p->item("auth-account")->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(p->ui.tabThrough(int(order.size())), order);
    }

    // Signing in without a pointer: type into the fields, Tab to the button, Space.
    void signInWithTheKeyboard()
    {
        // The list of children has a route as well, so that asking for it after the sign-in meets
        // a scripted answer, here an empty list.
        server->setHandler(routeTable({{"POST /users/login", signedIn()},
                                       {"GET /users/children", ScriptedReply::ok(QJsonArray{})}}));
        auto p = page();
        QVERIFY(p);
        p->item("auth-account")->forceActiveFocus(Qt::TabFocusReason);
        p->ui.type(QStringLiteral("mama@example.cn"));
        QTest::keyClick(&p->ui.view, Qt::Key_Tab);
        p->ui.type(QStringLiteral("password1"));
        QTest::keyClick(&p->ui.view, Qt::Key_Tab);
        // Checked before pressing Space, so a wrong tab order shows up here and not as a sign-in
        // that never happens.
        QCOMPARE(p->ui.view.activeFocusItem(), p->item("auth-submit"));
        QTest::keyClick(&p->ui.view, Qt::Key_Space);
        QTRY_VERIFY(p->session.auth()->isAuthenticated());
        // Counts only this route, since a request for the children may be in the server's list
        // too.
        const auto sent = requestsTo(*server, "POST /users/login");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.constFirst().jsonBody().value("password").toString(),
                 QStringLiteral("password1"));
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void shownAtStart()
    {
        auto p = page();
        QVERIFY(p);
        QQuickItem *logo = p->item("login-logo");
        QCOMPARE(logo->property("status").toInt(), 1); // Ready: the packaged logo was read
        QCOMPARE(UiView::accessibleName(logo), QStringLiteral("明途识字品牌 Logo"));
        QCOMPARE(p->text("login-title"), QStringLiteral("明途识字"));
        QCOMPARE(p->text("login-heading"), QStringLiteral("欢迎回来"));
        QCOMPARE(p->text("login-subtitle"), QStringLiteral("登录明途识字，继续学习之旅"));
        QCOMPARE(p->item("auth-account")->property("label").toString(), QStringLiteral("邮箱/账号"));
        QCOMPARE(p->item("auth-password")->property("label").toString(), QStringLiteral("密码"));
        QCOMPARE(p->item("auth-password")->property("echoMode").toInt(), 2); // TextInput.Password
        // The three registration items exist in sign-in mode and are merely hidden, so they can be
        // looked up by name.
        QVERIFY(!p->item("auth-code")->isVisible());
        QVERIFY(!p->item("auth-nickname")->isVisible());
        QVERIFY(!p->item("send-email-code")->isVisible());
        QCOMPARE(p->item("auth-submit")->property("label").toString(), QStringLiteral("登录"));
        QCOMPARE(p->text("auth-mode-switch"), QStringLiteral("没有账号？立即注册"));
        QCOMPARE(p->text("login-footer"), QStringLiteral("邮箱验证码注册 · 学习进度多端同步"));
        QVERIFY(!p->bar->property("shown").toBool());
        // The form is a narrow column in the middle of the page.
        QQuickItem *form = p->item("login-form");
        // In a narrow window the form fills the width less a margin of 16 on each side: 390 - 32 =
        // 358.
        QCOMPARE(form->width(), 390.0 - 2 * 16);
        p->ui.resize(QSize(1024, 720));
        QTRY_COMPARE(form->width(), 420.0); // an X server resizes in its own time
        // In a wide window the form stops at 420 and is centred, so its left edge lies at (1024 -
        // 420) / 2 = 302.
        QCOMPARE(form->mapToScene(QPointF(0, 0)).x(), (1024.0 - 420.0) / 2);
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    // Each row: the inputs, and either the refusal shown without a request, or (sent) the message
    // that the scripted refusal of the server leads to.
    void submitChecks_data()
    {
        // Some rows have two faults to pin down the order of the checks: missing fields, password
        // length, e-mail address, code, nickname. "mama" with a 7-character password is told about
        // the password, and a 5-digit code with an empty nickname about the code.
        QTest::addColumn<bool>("loginMode");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("message");

        const QString missing = QStringLiteral("请输入邮箱/账号和密码");
        // The expected text, which hides the member of the same name inside this function.
        const QString server = QStringLiteral("服务器拒绝");
        QTest::newRow("empty account") << true << "" << "password1" << "" << "" << false << missing;
        QTest::newRow("blank account") << true << "   " << "password1" << "" << "" << false << missing;
        QTest::newRow("empty password") << true << "mama" << "" << "" << "" << false << missing;
        QTest::newRow("7-char password") << true << "mama" << "1234567" << "" << "" << false
                                         << QStringLiteral("密码至少需要8位");
        // The password is not trimmed. Eight blanks are neither missing nor too short, so they go
        // to the server, while an account of blanks counts as missing.
        QTest::newRow("8 blanks are a password") << true << "mama" << "        " << "" << "" << true << server;
        // Sign-in does not apply the e-mail rule, so a plain name is sent, without its surrounding
        // blanks.
        QTest::newRow("name without @ in login mode") << true << " mama " << "password1" << "" << "" << true << server;
        QTest::newRow("register: empty password") << false << "a@b.c" << "" << "123456" << "妈妈" << false << missing;
        QTest::newRow("register: short password before e-mail")
            << false << "mama" << "1234567" << "123456" << "妈妈" << false << QStringLiteral("密码至少需要8位");
        QTest::newRow("register: name without @") << false << "mama" << "password1" << "123456" << "妈妈" << false
                                                  << QStringLiteral("请输入正确的邮箱地址");
        QTest::newRow("register: 5-digit code before nickname")
            << false << "a@b.c" << "password1" << "12345" << "" << false << QStringLiteral("请输入6位数字验证码");
        QTest::newRow("register: code with a letter")
            << false << "a@b.c" << "password1" << "12345a" << "妈妈" << false << QStringLiteral("请输入6位数字验证码");
        // These characters are digits in Unicode, and QChar::isDigit() accepts them. The code must
        // consist of the ASCII digits 0 to 9.
        QTest::newRow("register: full-width digits")
            << false << "a@b.c" << "password1" << QStringLiteral("１２３４５６") << "妈妈" << false
            << QStringLiteral("请输入6位数字验证码");
        QTest::newRow("register: blank nickname")
            << false << "a@b.c" << "password1" << "123456" << "   " << false << QStringLiteral("请输入昵称");
        QTest::newRow("register: all good") << false << " a@b.c " << "password1" << "123456" << " 妈妈 " << true
                                            << server;
    }

    void submitChecks()
    {
        QFETCH(bool, loginMode);
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, code);
        QFETCH(QString, nickname);
        QFETCH(bool, sent);
        QFETCH(QString, message);
        // Slow enough that the running sign-in can be seen.
        server->setHandler(routeTable({{"POST /users/login", delayed(refused("服务器拒绝"), 100)},
                                   {"POST /users/email/register", delayed(refused("服务器拒绝"), 100)}}));
        auto p = page();
        QVERIFY(p);
        p->fill(loginMode, account, password, code, nickname);
        // The controller holds the text exactly as entered, blanks included; trimming shows only
        // in the request body further down.
        QCOMPARE(p->controller->account(), account);
        QCOMPARE(p->controller->password(), password);

        p->ui.click(p->item("auth-submit"));
        // Rows refused by the page's own checks have their message as soon as the click returns,
        // so there is nothing to wait for.
        if (sent) {
            QVERIFY(p->controller->submitting());
            QTRY_VERIFY(!p->controller->submitting());
        }
        QCOMPARE(p->message(), message);
        QVERIFY(p->bar->property("shown").toBool());

        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));

        const QList<ReceivedRequest> requests = server->requests();
        // The message alone would not prove that the check came first. An input the page refuses
        // must leave the server without any request.
        QCOMPARE(requests.size(), sent ? 1 : 0);
        if (!sent)
            return;
        // Trimmed account, code and nickname; the password as typed.
        const QJsonObject body = requests.first().jsonBody();
        if (loginMode) {
            QCOMPARE(requests.first().path, QStringLiteral("/api/v1/users/login"));
            // Comparing whole objects also catches an extra or missing field. Sign-in sends the
            // account as username, registration as email.
            QCOMPARE(body, (QJsonObject{{"username", account.trimmed()}, {"password", password}}));
        } else {
            QCOMPARE(requests.first().path, QStringLiteral("/api/v1/users/email/register"));
            QCOMPARE(body, (QJsonObject{{"email", account.trimmed()}, {"code", code.trimmed()},
                                        {"password", password}, {"nickname", nickname.trimmed()}}));
        }
    }

    void serverAnswers_data()
    {
        QTest::addColumn<bool>("loginMode");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message"); // empty: none shown
        QTest::addColumn<bool>("signedIn");
        // Pairs of rows with and without a server text show the choice made: the server's own
        // words when it sends some, otherwise a fixed text that differs between sign-in and
        // registration.
        QTest::newRow("login refused with a text") << true << refused("账号或密码错误") << "账号或密码错误" << false;
        QTest::newRow("login refused without a text") << true << ScriptedReply::envelope(400, false) << "登录失败"
                                                      << false;
        QTest::newRow("login connection dropped") << true << ScriptedReply::drop() << "网络错误，请稍后重试" << false;
        // A successful status is not enough. Without userId the answer is treated as a failure and
        // nobody is signed in.
        QTest::newRow("login answer without user id") << true << ScriptedReply::ok(QJsonObject{{"token", "t"}})
                                                      << "服务器返回的登录信息不完整" << false;
        QTest::newRow("login accepted") << true << signedIn() << "" << true;
        QTest::newRow("register refused with a text") << false << refused("验证码错误") << "验证码错误" << false;
        QTest::newRow("register refused without a text") << false << ScriptedReply::envelope(400, false) << "注册失败"
                                                         << false;
        QTest::newRow("register accepted") << false << signedIn() << "" << true;
    }

    void serverAnswers()
    {
        QFETCH(bool, loginMode);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        // Hides the helper signedIn() inside this function; the replies were already built in the
        // data function.
        QFETCH(bool, signedIn);
        // Both routes give the same reply, so the row's mode alone decides which one is used. The
        // delay of 100 ms keeps the request open long enough to see the busy state.
        server->setHandler(routeTable({{"POST /users/login", delayed(reply, 100)},
                                   {"POST /users/email/register", delayed(reply, 100)},
                                   {"GET /users/children", ScriptedReply::ok(QJsonArray{})}}));
        auto p = page();
        QVERIFY(p);
        p->fill(loginMode, "a@b.c", "password1", "123456", "妈妈");
        p->ui.click(p->item("auth-submit"));
        // While the answer is pending, the button is disabled and shows its progress mark; both
        // must be undone whatever the outcome.
        QVERIFY(p->controller->submitting());
        QVERIFY(!p->item("auth-submit")->isEnabled());
        QVERIFY(p->item("primary-button-progress")->isVisible());
        QTRY_VERIFY(!p->controller->submitting());
        QVERIFY(p->item("auth-submit")->isEnabled());
        QVERIFY(!p->item("primary-button-progress")->isVisible());
        QCOMPARE(p->message(), message);
        QCOMPARE(p->session.auth()->isAuthenticated(), signedIn);
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void submitWhileSubmittingSendsOnce()
    {
        server->setHandler(routeTable({{"POST /users/login", delayed(refused("账号或密码错误"), 300)}}));
        auto p = page();
        QVERIFY(p);
        p->fill(true, "mama", "password1", "", "");
        // Three attempts within the 300 ms before the answer. The second click meets a disabled
        // button, but the direct call goes round the button, so the controller itself has to
        // ignore it.
        p->ui.click(p->item("auth-submit"));
        p->ui.click(p->item("auth-submit"));
        p->controller->submit(); // also the confirm key of the password input
        QTRY_VERIFY(!p->controller->submitting());
        QCOMPARE(server->requests().size(), 1);
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void codeCountdown()
    {
        server->setHandler(routeTable({{"POST /users/email/send-code", delayed(ScriptedReply::ok(), 200)}}));
        auto p = page();
        QVERIFY(p);
        // Only the address is filled in: asking for a code does not require the other fields. Its
        // blanks must be gone in the request checked below.
        p->fill(false, " a@b.c ", "", "", "");
        QQuickItem *button = p->item("send-email-code");
        QCOMPARE(button->property("text").toString(), QStringLiteral("发送验证码"));
        QVERIFY(button->isEnabled());

        p->ui.click(button);
        QCOMPARE(button->property("text").toString(), QStringLiteral("发送中…"));
        QVERIFY(!button->isEnabled());
        // The countdown starts only after the server has accepted the request; until then the
        // button shows that it is sending.
        QTRY_COMPARE(button->property("text").toString(), QStringLiteral("60s"));
        QVERIFY(!button->isEnabled());
        // Success is shown by the countdown alone, not by a message.
        QCOMPARE(p->message(), QString());
        const QList<ReceivedRequest> sent = requestsTo(*server, "POST /users/email/send-code");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonBody(), (QJsonObject{{"email", "a@b.c"}}));

        // The real timer's state and interval are checked here, and the test then calls tick()
        // itself to run through the minute.
        QTimer *timer = p->controller->countdownTimer();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        // The timer's ticks, driven here instead of waiting a minute.
        for (int i = 0; i < 18; ++i)
            p->controller->tick();
        // 60 - 18 = 42.
        QCOMPARE(button->property("text").toString(), QStringLiteral("42s"));
        p->ui.click(button); // still counting: no second request
        // From 42, another 41 ticks lead to 1, the last value at which the button is still
        // blocked. The single tick after that must restore the text, enable the button and stop
        // the timer.
        for (int i = 0; i < 41; ++i)
            p->controller->tick();
        QCOMPARE(button->property("text").toString(), QStringLiteral("1s"));
        QVERIFY(timer->isActive());
        p->controller->tick();
        QCOMPARE(button->property("text").toString(), QStringLiteral("发送验证码"));
        QCOMPARE(p->controller->countdown(), 0);
        QVERIFY(!timer->isActive());
        QVERIFY(button->isEnabled());
        // Counted again at the end, so that the click made during the countdown is covered as
        // well.
        QCOMPARE(requestsTo(*server, "POST /users/email/send-code").size(), 1);
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void codeRequestRefused_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        // The reply is a success although no request is expected, so an address sent by mistake
        // would start a countdown and raise the request count instead of passing unnoticed.
        QTest::newRow("not an e-mail address") << "mama" << ScriptedReply::ok() << "请输入正确的邮箱地址" << 0;
        QTest::newRow("empty") << "" << ScriptedReply::ok() << "请输入正确的邮箱地址" << 0;
        QTest::newRow("refused with a text") << "a@b.c" << refused("发送太频繁") << "发送太频繁" << 1;
        QTest::newRow("refused without a text") << "a@b.c" << ScriptedReply::envelope(429, false) << "验证码发送失败"
                                                << 1;
        // The connection is dropped after the request has been received, so the server still
        // counts one.
        QTest::newRow("connection dropped") << "a@b.c" << ScriptedReply::drop() << "网络错误，请稍后重试" << 1;
    }

    void codeRequestRefused()
    {
        QFETCH(QString, account);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        QFETCH(int, requests);
        server->setHandler(routeTable({{"POST /users/email/send-code", reply}}));
        auto p = page();
        QVERIFY(p);
        p->fill(false, account, "", "", "");
        QQuickItem *button = p->item("send-email-code");
        p->ui.click(button);
        // For an address refused by the page this is true at once; for the other rows it waits for
        // the answer.
        QTRY_VERIFY(!p->controller->sendingCode());
        QCOMPARE(p->message(), message);
        // Usable again at once.
        QCOMPARE(p->controller->countdown(), 0);
        // A refusal must not start the waiting time, or the user could not correct the address and
        // try again straight away.
        QVERIFY(!p->controller->countdownTimer()->isActive());
        QCOMPARE(button->property("text").toString(), QStringLiteral("发送验证码"));
        QVERIFY(button->isEnabled());
        QCOMPARE(server->requests().size(), requests);
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void modeSwitchKeepsTypedTexts()
    {
        auto p = page();
        QVERIFY(p);
        // Typed with the keyboard into the real inputs.
        p->item("auth-account")->forceActiveFocus();
        p->ui.type("mama@b.cn");
        p->item("auth-password")->forceActiveFocus();
        p->ui.type("secret12");
        // Shows that typing in the fields reaches the controller, which the tests that set the
        // text property do not prove for real key events.
        QCOMPARE(p->controller->account(), QStringLiteral("mama@b.cn"));
        QCOMPARE(p->controller->password(), QStringLiteral("secret12"));

        p->ui.click(p->item("auth-mode-switch"));
        QVERIFY(!p->controller->loginMode());
        QCOMPARE(p->text("login-heading"), QStringLiteral("创建账号"));
        QCOMPARE(p->text("login-subtitle"), QStringLiteral("邮箱注册，开启识字之旅"));
        QCOMPARE(p->item("auth-account")->property("label").toString(), QStringLiteral("邮箱"));
        QVERIFY(p->item("auth-code")->isVisible());
        QCOMPARE(p->item("auth-code")->property("label").toString(), QStringLiteral("6位验证码"));
        QCOMPARE(p->item("auth-code")->property("maximumLength").toInt(), 6);
        QVERIFY(p->item("auth-nickname")->isVisible());
        QCOMPARE(p->item("auth-nickname")->property("label").toString(), QStringLiteral("昵称"));
        QCOMPARE(p->item("auth-nickname")->property("maximumLength").toInt(), 20);
        QVERIFY(p->item("send-email-code")->isVisible());
        QCOMPARE(p->item("auth-submit")->property("label").toString(), QStringLiteral("注册"));
        QCOMPARE(p->text("auth-mode-switch"), QStringLiteral("已有账号？立即登录"));
        // The account and password are shared by both modes. The switch changes the labels around
        // them but must not clear them.
        QCOMPARE(p->text("auth-account"), QStringLiteral("mama@b.cn"));
        QCOMPARE(p->text("auth-password"), QStringLiteral("secret12"));

        // The code takes six characters at most.
        p->item("auth-code")->forceActiveFocus();
        p->ui.type("1234567");
        // Seven digits are typed and the last one is dropped; the first six stay.
        QCOMPARE(p->controller->code(), QStringLiteral("123456"));

        p->ui.click(p->item("auth-mode-switch"));
        QVERIFY(p->controller->loginMode());
        QCOMPARE(p->text("login-heading"), QStringLiteral("欢迎回来"));
        QVERIFY(!p->item("auth-code")->isVisible());
        QCOMPARE(p->text("auth-account"), QStringLiteral("mama@b.cn"));
        QCOMPARE(p->text("auth-password"), QStringLiteral("secret12"));
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void pageGoneBeforeTheAnswer()
    {
        server->setHandler(routeTable({{"POST /users/login", delayed(refused("账号或密码错误"), 200)},
                                   {"POST /users/email/send-code", delayed(refused("发送太频繁"), 200)}}));
        auto p = page();
        QVERIFY(p);
        // Fetched from the session, which outlives the page. It is the object on which the late
        // answers can still be observed.
        AuthNotifier *auth = p->session.auth();
        p->fill(false, "a@b.c", "password1", "", "");
        p->ui.click(p->item("send-email-code"));
        // Set on the controller while the code request is still open, so that a sign-in can be
        // started beside it. The address and password filled in for registration serve this
        // request too.
        p->controller->setLoginMode(true);
        p->ui.click(p->item("auth-submit"));
        // Created after both requests were started, so changes made while starting them are not
        // counted.
        QSignalSpy errors(auth, &AuthNotifier::authErrorChanged);
        // From here on, the controller and bar pointers in p refer to destroyed objects and must
        // not be used; the session and the view remain.
        p->ui.view.setSource(QUrl()); // the page goes; its controller and timer with it
        QVERIFY(!p->ui.view.rootObject());
        QTRY_COMPARE(requestsTo(*server, "POST /users/login").size(), 1);
        // Both answers are delayed by the same 200 ms and may arrive in either order, so either
        // text is accepted.
        QTRY_VERIFY(auth->state().authError == QStringLiteral("账号或密码错误")
                    || auth->state().authError == QStringLiteral("发送太频繁"));
        // Each refusal changes the error once, which makes two.
        QTRY_COMPARE(errors.size(), 2); // both answers arrived and found the page gone
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void messageBarShowsTheLatestMessage()
    {
        UiView ui;
        QVERIFY(ui.load("Item { MtMessageBar { objectName: 'bar'; anchors.left: parent.left; anchors.right: parent.right;"
                        " anchors.bottom: parent.bottom } }",
                        QSize(390, 300)));
        QQuickItem *bar = ui.item(QStringLiteral("bar"));
        QCOMPARE(bar->property("duration").toInt(), 4000);
        QVERIFY(!bar->property("shown").toBool());
        QVERIFY(!ui.item(QStringLiteral("message-bar-bubble"))->isVisible());
        // show is a QML function called by name, and its untyped parameter is passed as a
        // QVariant.
        QMetaObject::invokeMethod(bar, "show", Q_ARG(QVariant, QStringLiteral("请输入昵称")));
        QCOMPARE(bar->property("text").toString(), QStringLiteral("请输入昵称"));
        // The second message replaces the first at once; messages do not queue up.
        QMetaObject::invokeMethod(bar, "show", Q_ARG(QVariant, QStringLiteral("密码至少需要8位")));
        QCOMPARE(bar->property("text").toString(), QStringLiteral("密码至少需要8位"));
        QCOMPARE(ui.item(QStringLiteral("message-bar-text"))->property("text").toString(),
                 QStringLiteral("密码至少需要8位"));
        QObject *timer = bar->findChild<QObject *>(QStringLiteral("message-bar-timer"));
        // Running after the second call, so the replacement message is also on the clock.
        QVERIFY(timer->property("running").toBool());
        QCOMPARE(timer->property("interval").toInt(), 4000);
        // Its four seconds are up.
        QMetaObject::invokeMethod(timer, "triggered");
        // The end of the time clears the text as well as hiding the bar, so an empty text means
        // that no message is showing. Other tests rely on that when they expect none.
        QCOMPARE(bar->property("text").toString(), QString());
        QVERIFY(!bar->property("shown").toBool());
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    void screenshots_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024") << QSize(1024, 720);
        QTest::newRow("390") << QSize(390, 844);
    }

    // Not a check beyond the warnings: the two modes for looking at.
    void screenshots()
    {
        QFETCH(QSize, size);
        auto p = page(size);
        QVERIFY(p);
        // The width in the file name keeps the pictures of the two sizes apart.
        const QString suffix = QString::number(size.width());
        p->ui.grab(QStringLiteral("login_signin_") + suffix);
        p->type("auth-account", "mama@example.cn");
        p->type("auth-password", "password1");
        p->item("auth-account")->forceActiveFocus();
        // Far longer than the pause and the grab below, so the message cannot expire before the
        // picture is taken.
        p->bar->setProperty("duration", 60000);
        emit p->controller->message(QStringLiteral("密码至少需要8位"));
        QTest::qWait(400); // the floating label and the message bar settle
        p->ui.grab(QStringLiteral("login_signin_filled_") + suffix);
        // Takes the message away so that the registration picture shows the form without it.
        p->bar->setProperty("shownText", QString());
        p->ui.click(p->item("auth-mode-switch"));
        p->type("auth-code", "12");
        // Gives the change of mode and the label of the newly filled code field time to settle.
        QTest::qWait(400);
        p->ui.grab(QStringLiteral("login_register_") + suffix);
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }
};

// Supplies main(), which creates the application object before the test object and runs the slots.
QTEST_MAIN(TestLoginPage)
#include "tst_login_page.moc"
