// The router: redirect rule with resume locations, the route table's pages and arguments, the
// not-found page, refresh on every change of the authentication state and the redirect limit.
#include "core/router/app_router.h"
#include "core/router/curriculum_lesson_selection.h"

#include <QSignalSpy>
#include <QTest>

using namespace mt;

namespace {

// Turns a short state name into an AuthState, so that table rows can carry a plain string instead
// of a state object. "loading", "signedOut" and "withChild" are matched by name. "noChild" has no
// branch of its own: any other name ends up signed in without a child.
AuthState stateNamed(const QString &name)
{
    // A default-constructed AuthState is what the tests use as the loading state, so these tests
    // depend on that default.
    if (name == QLatin1String("loading"))
        return AuthState();
    AuthState s = AuthState::signedOut();
    if (name == QLatin1String("signedOut"))
        return s;
    // The signed-in states start from the signed-out one and set only these fields. The ids 7 and
    // 3 come back as the expected userId and childId in the route table rows.
    s.isAuthenticated = true;
    s.accessToken = QStringLiteral("tok");
    s.userId = 7;
    if (name == QLatin1String("withChild"))
        s.currentChildId = 3;
    return s;
}

// Builds the query part of an expected location with the router's own encoder, so rows using it
// check which location is carried, not how it is encoded. The encoding itself is pinned by the
// rows with literal text, such as L21hcA for /map.
QString from64(const QString &location)
{
    return QStringLiteral("from64=") + resume::encode(location);
}

} // namespace

// Qt Test calls the private slots by name and runs a slot ending in _data first to fill the table
// for the slot it is named after, which then runs once per row. The tests share no state: each
// builds its own router or calls static functions.
class TestRouter : public QObject {
    Q_OBJECT

private slots:
    void redirects_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");

        // Loading: everything waits on the splash page, which keeps what it carries.
        QTest::newRow("loading at /") << "loading" << "/" << "/splash?from64=Lw";
        QTest::newRow("loading at /map") << "loading" << "/map" << "/splash?from64=L21hcA";
        // The splash page itself is not recorded as a place to return to, so no from64 is added
        // when it carries none.
        QTest::newRow("loading at /splash stays") << "loading" << "/splash" << "/splash";
        QTest::newRow("loading keeps from64") << "loading" << "/splash?from64=L21hcA" << "/splash?from64=L21hcA";
        // A gate page passes on the resume location it already holds. Encoding /login as a whole
        // would nest one from64 inside another and lose /map as the target.
        QTest::newRow("loading at /login carries its resume location") << "loading" << "/login?from64=L21hcA"
                                                                        << "/splash?from64=L21hcA";
        QTest::newRow("loading at unknown location") << "loading" << "/nope" << "/splash?from64=L25vcGU";

        // Signed out: the login page.
        QTest::newRow("signed out at /") << "signedOut" << "/" << "/login?from64=Lw";
        QTest::newRow("signed out from splash") << "signedOut" << "/splash?from64=Lw" << "/login?from64=Lw";
        QTest::newRow("signed out at /login stays") << "signedOut" << "/login" << "/login";
        // Like the splash page, /children is a gate page and is not worth returning to; with
        // nothing carried, the login location gets no query at all.
        QTest::newRow("signed out at bare /children") << "signedOut" << "/children" << "/login";
        QTest::newRow("signed out at /parent") << "signedOut" << "/parent" << "/login?" + from64("/parent");

        // Signed in without a child: the child-selection page, "/parent" included.
        QTest::newRow("no child at /map") << "noChild" << "/map" << "/children?from64=L21hcA";
        QTest::newRow("no child at /parent") << "noChild" << "/parent" << "/children?" + from64("/parent");
        QTest::newRow("no child at /") << "noChild" << "/" << "/children?from64=Lw";
        QTest::newRow("no child from login") << "noChild" << "/login?from64=L21hcA" << "/children?from64=L21hcA";
        QTest::newRow("no child at /children stays") << "noChild" << "/children?from64=L21hcA"
                                                     << "/children?from64=L21hcA";
        // The lesson's own query contains & characters. Encoding the whole location keeps them
        // from being read as further parameters of /children.
        QTest::newRow("no child at a lesson") << "noChild" << "/learn?source=curriculum&volume=1&unit=2&lesson=3"
                                              << "/children?" + from64("/learn?source=curriculum&volume=1&unit=2&lesson=3");

        // Signed in with a child: gate pages send the visitor on; other pages stay.
        QTest::newRow("gate without resume") << "withChild" << "/login" << "/";
        QTest::newRow("from64 map") << "withChild" << "/login?from64=L21hcA" << "/map";
        QTest::newRow("from map") << "withChild" << "/login?from=/map" << "/map";
        // A location starting with two slashes passes a simple check for a leading slash, yet as a
        // URL it names the host "elsewhere". It is refused and the visitor lands on the home page.
        QTest::newRow("from with authority") << "withChild" << "/login?from=//elsewhere/x" << "/";
        QTest::newRow("from with scheme") << "withChild" << "/login?from=https://elsewhere/x" << "/";
        QTest::newRow("from relative path") << "withChild" << "/login?from=map" << "/";
        QTest::newRow("from64 with authority") << "withChild" << "/children?" + from64("//elsewhere/x") << "/";
        QTest::newRow("from64 with scheme") << "withChild" << "/splash?" + from64("javascript:alert(1)") << "/";
        // Together with the next two rows: a gate page is refused as a resume target, since a
        // visitor with a child would only be sent on from it again.
        QTest::newRow("resume at /children") << "withChild" << "/login?" + from64("/children") << "/";
        QTest::newRow("resume at /login") << "withChild" << "/splash?" + from64("/login?from64=L21hcA") << "/";
        QTest::newRow("resume at /splash") << "withChild" << "/children?" + from64("/splash") << "/";
        // /x/../login becomes /login once its dot segments are resolved, so comparing the raw path
        // with the gate pages would miss it.
        QTest::newRow("resume at gate through dot segments") << "withChild" << "/login?" + from64("/x/../login") << "/";
        QTest::newRow("resume keeps query") << "withChild" << "/splash?" + from64("/map?x=1") << "/map?x=1";
        QTest::newRow("resume at a lesson") << "withChild"
                                            << "/children?" + from64("/learn/session?source=curriculum&volume=1&unit=2&lesson=3&review=1")
                                            << "/learn/session?source=curriculum&volume=1&unit=2&lesson=3&review=1";
        // The resumed location comes out percent-encoded: the character's three UTF-8 bytes E4 B9
        // A6 appear as %E4%B9%A6.
        QTest::newRow("resume with non-ASCII query") << "withChild" << "/login?" + from64("/book?t=书")
                                                     << "/book?t=%E4%B9%A6";
        QTest::newRow("malformed from64") << "withChild" << "/login?from64=%%%" << "/";
        // Five characters leave one over after a group of four. One character holds only 6 bits,
        // less than a byte, so no valid base64 text has this length.
        QTest::newRow("from64 of length 1 mod 4") << "withChild" << "/login?from64=L21hc" << "/";
        // The + belongs to the standard base64 alphabet; the URL-safe one uses - and _ instead.
        QTest::newRow("from64 with standard alphabet") << "withChild" << "/login?from64=L+9h" << "/";
        // The bytes FF and FE never occur in UTF-8, so this text is valid base64url whose content
        // is not text, even though it starts with a slash.
        QTest::newRow("from64 not UTF-8") << "withChild"
                                          << "/login?from64=" + QString::fromLatin1(QByteArray("/\xff\xfe").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
                                          << "/";
        // This row and the next two fix the precedence: from64 is used when it decodes to an
        // acceptable location, and the plain from parameter counts only otherwise.
        QTest::newRow("empty from64 falls back to from") << "withChild" << "/login?from64=&from=/book" << "/book";
        QTest::newRow("malformed from64 falls back to from") << "withChild" << "/login?from64=!!&from=/book" << "/book";
        QTest::newRow("from64 wins over from") << "withChild" << "/login?from64=L21hcA&from=/book" << "/map";
        QTest::newRow("stays on /map") << "withChild" << "/map" << "/map";
        QTest::newRow("stays on /parent") << "withChild" << "/parent" << "/parent";
        QTest::newRow("unknown location stays") << "withChild" << "/nope" << "/nope";
    }

    void redirects()
    {
        QFETCH(QString, state);
        QFETCH(QString, location);
        QFETCH(QString, expected);
        // The constructor already applies the redirect rule to the starting location, so go() here
        // is a second navigation, made from wherever that first one ended.
        AppRouter router(stateNamed(state));
        router.go(location);
        QCOMPARE(router.location(), expected);
        // A routing error is tolerated only together with the not-found page, as in the /nope row,
        // whose location stays although no route matches it.
        QVERIFY(router.route().error.isEmpty() || router.route().page == QLatin1String("NotFoundPage"));
    }

    void from64OfEveryLength_data()
    {
        QTest::addColumn<QString>("location");
        // The lengths run through every remainder modulo 3, which decides how much padding base64
        // would need. The last entry is two characters but four bytes in UTF-8, hence fromUtf8.
        for (const char *l : {"/", "/m", "/ma", "/map", "/mapx", "/map?a", "/map?ab", "/map?abc", "/书"})
            QTest::newRow(l) << QString::fromUtf8(l);
    }

    void from64OfEveryLength()
    {
        QFETCH(QString, location);
        const QString encoded = resume::encode(location);
        QVERIFY(!encoded.contains(QLatin1Char('=')));
        // The remainder can be 0, 2 or 3. For example, /map is 4 bytes and gives 6 characters,
        // while /ma is 3 bytes and gives 4.
        QVERIFY(encoded.size() % 4 != 1);
        const auto decoded = resume::decodeResumeLocation(encoded);
        QVERIFY(decoded);
        // Decoding returns the fully encoded form of the URL rather than the original text, so the
        // last row yields /%E4%B9%A6.
        QCOMPARE(*decoded, QUrl(location).toString(QUrl::FullyEncoded));
        // Padding left in place decodes as well.
        QString padded = encoded;
        // Fills up to a multiple of four: 6 characters get two signs, 7 get one and 8 get none.
        while (padded.size() % 4)
            padded += QLatin1Char('=');
        QCOMPARE(resume::decodeResumeLocation(padded), decoded);
    }

    void decodeRejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("one character") << "L";
        QTest::newRow("five characters") << "L21hc";
        QTest::newRow("bad character") << "L2*h";
        QTest::newRow("padding inside") << "L=1hcA";
        QTest::newRow("non-ASCII") << "L21h书";
        // This row and the next are valid base64url and fail only on the decoded location, so the
        // decoder checks the target as well as the text.
        QTest::newRow("decodes to relative path") << resume::encode("map");
        QTest::newRow("decodes to gate page") << resume::encode("/splash?from64=Lw");
    }

    void decodeRejects()
    {
        QFETCH(QString, text);
        QVERIFY(!resume::decodeResumeLocation(text));
    }

    void routeTable_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QVariantMap>("arguments");

        const QVariantMap none;
        const QVariantMap user{{"userId", 7}};
        const QVariantMap userChild{{"userId", 7}, {"childId", 3}};
        // The arguments column is the complete set for the page. The keys are compared exactly, so
        // an argument added to a page has to be added to its row too.
        QTest::newRow("home") << "/" << "home" << "HomePage" << userChild;
        QTest::newRow("game") << "/game" << "game" << "GamePage" << none;
        QTest::newRow("book") << "/book" << "book" << "BookPage" << user;
        QTest::newRow("review") << "/review" << "review" << "ReviewPage" << user;
        QTest::newRow("review-session") << "/review-session" << "review-session" << "LearnPage"
                                        << QVariantMap{{"userId", 7}, {"reviewMode", true}, {"selection", QVariant()}};
        QTest::newRow("map") << "/map" << "map" << "GrowthMapPage" << userChild;
        QTest::newRow("parent") << "/parent" << "parent" << "ParentPage" << user;
        QTest::newRow("ai-recommend") << "/ai-recommend" << "ai-recommend" << "AIRecommendHome"
                                      << QVariantMap{{"userId", 7}, {"title", QStringLiteral("今日推荐")}};
        QTest::newRow("placement-test") << "/placement-test" << "placement-test" << "PlacementTestScreen"
                                        << QVariantMap{{"userId", 7}, {"level", "L1"}};
        QTest::newRow("learning-analysis") << "/learning-analysis" << "learning-analysis" << "LearningAnalysisScreen"
                                           << user;
        QTest::newRow("learn on today's plan") << "/learn" << "learn" << "LearnHubPage"
                                               << QVariantMap{{"userId", 7}, {"childId", 3}, {"selection", QVariant()},
                                                              {"selectionError", QString()}};
        // The selection writes its own location, and the route must parse that back into an equal
        // value, so these rows test both directions at once.
        const CurriculumLessonSelection s{1, 2, 3, 57, true};
        QTest::newRow("learn on a lesson") << s.hubLocation() << "learn" << "LearnHubPage"
                                           << QVariantMap{{"userId", 7}, {"childId", 3},
                                                          {"selection", QVariant::fromValue(s)},
                                                          {"selectionError", QString()}};
        QTest::newRow("learn-session on a lesson") << s.location() << "learn-session" << "LearnPage"
                                                   << QVariantMap{{"userId", 7}, {"reviewMode", false},
                                                                  {"selection", QVariant::fromValue(s)},
                                                                  {"selectionError", QString()}};
        // A rejected query still matches the route and shows LearnPage. The failure reaches the
        // page as a null selection with an error text, not through the not-found page.
        QTest::newRow("learn-session with rejected query")
            << "/learn/session?source=curriculum&volume=6&unit=1&lesson=1" << "learn-session" << "LearnPage"
            << QVariantMap{{"userId", 7}, {"reviewMode", false}, {"selection", QVariant()},
                           {"selectionError", QStringLiteral("课程地址无效")}};
    }

    void routeTable()
    {
        QFETCH(QString, location);
        QFETCH(QString, name);
        QFETCH(QString, page);
        QFETCH(QVariantMap, arguments);
        AppRouter router(stateNamed("withChild"));
        router.go(location);
        const RouteMatch &r = router.route();
        QCOMPARE(r.location, location);
        QVERIFY(r.found);
        QCOMPARE(r.name, name);
        QCOMPARE(r.page, page);
        // QVariantMap keeps its keys sorted, so the lists can be compared directly whatever order
        // the arguments were inserted in.
        QCOMPARE(r.arguments.keys(), arguments.keys());
        for (auto it = arguments.cbegin(); it != arguments.cend(); ++it) {
            const QVariant actual = r.arguments.value(it.key());
            // Nullness is compared first, and the value only when one is expected. A null argument
            // therefore passes whatever type it was stored with.
            QCOMPARE(actual.isNull(), it->isNull());
            if (!it->isNull())
                QCOMPARE(actual, *it);
        }
    }

    void gatePagesTakeNoArguments()
    {
        for (const QString &path : {QStringLiteral("/splash"), QStringLiteral("/login"), QStringLiteral("/children")}) {
            // buildRoute is called directly because it applies no redirect: a router with this
            // state would leave a gate page for the home page.
            const RouteMatch r = AppRouter::buildRoute(path, stateNamed("withChild"));
            QVERIFY(r.found);
            QVERIFY(r.arguments.isEmpty());
        }
        // The three gate pages here plus the twelve routes in routeTable_data. A new route changes
        // this count and needs a row there.
        QCOMPARE(appRoutes().size(), 15);
    }

    void unknownLocationShowsNotFound()
    {
        AppRouter router(stateNamed("withChild"));
        router.go("/nope?x=1");
        // The redirect rule leaves an unknown location alone, so it is the route lookup that
        // fails. The page's message consists of a fixed prefix and the routing error, with the
        // query included.
        QVERIFY(!router.route().found);
        QCOMPARE(router.route().page, QStringLiteral("NotFoundPage"));
        QCOMPARE(router.route().arguments.value("message").toString(),
                 QStringLiteral("页面未找到: no routes for location: /nope?x=1"));
        // "/parent" followed by further segments is no route either.
        router.go("/parent/x");
        QCOMPARE(router.route().page, QStringLiteral("NotFoundPage"));
    }

    void signedOutWithoutUserGetsZero()
    {
        // Built without the redirect, which would otherwise send a signed-out visitor to the login
        // page. A missing user becomes the number 0, while a missing child stays null.
        const RouteMatch r = AppRouter::buildRoute("/map", stateNamed("signedOut"));
        QCOMPARE(r.arguments.value("userId"), QVariant(qint64(0)));
        QVERIFY(r.arguments.value("childId").isNull());
    }

    void typicalStartAndReturnAfterSignOut()
    {
        AppRouter router(AuthState{});
        // The spy is attached after the constructor has moved from / to the splash page, so the
        // count of three below covers just the three state changes.
        QSignalSpy moved(&router, &AppRouter::locationChanged);
        QCOMPARE(router.location(), QStringLiteral("/splash?from64=Lw"));
        router.setAuthState(stateNamed("signedOut"));
        QCOMPARE(router.location(), QStringLiteral("/login?from64=Lw"));
        router.setAuthState(stateNamed("noChild"));
        QCOMPARE(router.location(), QStringLiteral("/children?from64=Lw"));
        router.setAuthState(stateNamed("withChild"));
        QCOMPARE(router.location(), QStringLiteral("/"));
        QCOMPARE(moved.size(), 3);

        // A 401 at /map: back there after signing in and choosing a child.
        router.go("/map");
        router.setAuthState(stateNamed("signedOut"));
        QCOMPARE(router.location(), QStringLiteral("/login?from64=L21hcA"));
        router.setAuthState(stateNamed("noChild"));
        QCOMPARE(router.location(), QStringLiteral("/children?from64=L21hcA"));
        router.setAuthState(stateNamed("withChild"));
        QCOMPARE(router.location(), QStringLiteral("/map"));
    }

    // The state goes straight from loading to a chosen child. The splash page's from64=Lw decodes
    // to /, and the login and child pages are skipped.
    void restoreEndingWithAChildGoesHome()
    {
        AppRouter router(AuthState{});
        router.setAuthState(stateNamed("withChild"));
        QCOMPARE(router.location(), QStringLiteral("/"));
    }

    void refreshRebuildsArgumentsWithoutMoving()
    {
        AppRouter router(stateNamed("withChild"));
        router.go("/map");
        QSignalSpy moved(&router, &AppRouter::locationChanged);
        QSignalSpy rebuilt(&router, &AppRouter::routeChanged);
        AuthState other = stateNamed("withChild");
        other.currentChildId = 4;
        // /map is allowed for both children, so the location stays and only the route is rebuilt,
        // with childId going from 3 to 4.
        router.setAuthState(other);
        QCOMPARE(moved.size(), 0);
        QCOMPARE(rebuilt.size(), 1);
        QCOMPARE(router.route().arguments.value("childId"), QVariant(qint64(4)));
        // A change that alters nothing the router shows is silent.
        other.childError = QStringLiteral("孩子档案加载失败");
        router.setAuthState(other);
        QCOMPARE(rebuilt.size(), 1);
    }

    // A view that follows the location (the page's gate) hears of it only once the new page
    // is the route: otherwise it would rebuild the old page for the new location.
    void theRouteIsAnnouncedBeforeTheLocation()
    {
        AppRouter router(stateNamed("withChild"));
        QStringList heard;
        // Both slots run directly inside the emission, so the list records the true order and
        // router.route() shows what a listener would find at that moment.
        connect(&router, &AppRouter::routeChanged, this,
                [&](const RouteMatch &r) { heard << QStringLiteral("route ") + r.location; });
        connect(&router, &AppRouter::locationChanged, this, [&](const QString &location) {
            heard << QStringLiteral("location ") + location + QStringLiteral(" on ") + router.route().page;
        });
        router.go("/parent");
        router.setAuthState(stateNamed("signedOut"));
        QCOMPARE(heard, (QStringList{"route /parent", "location /parent on ParentPage", "route /login?from64=L3BhcmVudA",
                                     "location /login?from64=L3BhcmVudA on LoginPage"}));
    }

    void redirectLimit()
    {
        // Endless distinct redirects stop after five with the routing error.
        AppRouter endless(AuthState{}, [](const AuthState &, const QString &loc) -> std::optional<QString> {
            return loc + QStringLiteral("x");
        });
        QCOMPARE(endless.route().page, QStringLiteral("NotFoundPage"));
        // The chain lists the start and six targets: the sixth redirect is the one that breaks the
        // limit, and it is named in the message but not followed.
        QVERIFY(endless.route().error.startsWith(QStringLiteral("too many redirects / => /x => /xx => /xxx => /xxxx => /xxxxx => /xxxxxx")));

        // Five redirects are still followed.
        AppRouter five(AuthState{}, [](const AuthState &, const QString &loc) -> std::optional<QString> {
            // Starting from / with length 1, each redirect adds one character. After five the
            // length is 6 and the rule stops, exactly at the limit.
            if (loc.size() > 5)
                return std::nullopt;
            return loc + QStringLiteral("x");
        });
        QCOMPARE(five.location(), QStringLiteral("/xxxxx"));
        QCOMPARE(five.route().error, QStringLiteral("no routes for location: /xxxxx"));

        // The path is / to /a to /b and back to /a. The repeat is noticed at the third redirect,
        // before the limit applies, and has its own error text.
        AppRouter loop(AuthState{}, [](const AuthState &, const QString &loc) -> std::optional<QString> {
            return loc == QLatin1String("/a") ? QStringLiteral("/b") : QStringLiteral("/a");
        });
        QCOMPARE(loop.route().page, QStringLiteral("NotFoundPage"));
        QVERIFY(loop.route().error.startsWith(QStringLiteral("redirect loop detected")));
    }
};

QTEST_GUILESS_MAIN(TestRouter)
#include "tst_router.moc"
