/*
 * Maps an application location, a path with its query, to the page to show and that page's
 * arguments. navigate() runs a location through the redirect until it settles, builds a RouteMatch
 * from the result and signals what changed; the constructor, go() and setAuthState() all end
 * there. A location held up by a gate page travels in that page's query and is taken out again
 * once a child is chosen. authRedirect() resumes it only in the form that safeResumeLocation()
 * returned.
 */
#include "core/router/app_router.h"

#include "core/errors/errors.h"
#include "core/router/curriculum_lesson_selection.h"

#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

namespace mt {

namespace {

// Gate pages are not resume targets, and authRedirect() moves on from them once a child is chosen.
bool isGatePath(const QString &path)
{
    return path == kSplashPath || path == kLoginPath || path == kChildrenPath;
}

// The path and query of an application location; the path alone when it does not parse.
QUrl parseLocation(const QString &location)
{
    return QUrl(location, QUrl::StrictMode);
}

QString pathOf(const QString &location)
{
    const QUrl url = parseLocation(location);
    if (url.isValid())
        return url.path();
    // A location that does not parse still gives the text before its "?", so authRedirect() can
    // recognise a gate page; buildRoute() finds no route for it all the same.
    const qsizetype cut = location.indexOf(QLatin1Char('?'));
    return cut < 0 ? location : location.left(cut);
}

std::optional<QString> queryValue(const QString &location, const QString &name)
{
    const QUrl url = parseLocation(location);
    if (!url.isValid())
        return std::nullopt;
    const QMap<QString, QString> query = queryParameters(QUrlQuery(url));
    const auto it = query.constFind(name);
    if (it == query.constEnd())
        return std::nullopt;
    return *it;
}

QVariant childIdArgument(const AuthState &state)
{
    return state.currentChildId ? QVariant(*state.currentChildId) : QVariant();
}

qint64 userIdArgument(const AuthState &state)
{
    return state.userId.value_or(0);
}

// The lesson selection of a /learn or /learn/session query, or the text of its rejection; the
// rejection is the page's business.
void addSelection(QVariantMap &arguments, const QUrlQuery &query)
{
    // Both keys are set beforehand, so the page finds them in each outcome: a selection, none at
    // all, or a rejection with its text.
    arguments.insert(QStringLiteral("selection"), QVariant());
    arguments.insert(QStringLiteral("selectionError"), QString());
    try {
        if (const auto selection = CurriculumLessonSelection::fromQuery(query))
            arguments.insert(QStringLiteral("selection"), QVariant::fromValue(*selection));
    } catch (const Error &e) {
        arguments.insert(QStringLiteral("selectionError"), e.message());
    }
}

} // namespace

// Paths are matched whole, and buildRoute() chooses the arguments by the name, not by the page:
// two entries share LearnPage and differ in reviewMode. A new entry whose page takes arguments
// also needs a branch there.
const QList<RouteDefinition> &appRoutes()
{
    static const QList<RouteDefinition> routes{
        {QStringLiteral("splash"), QStringLiteral("/splash"), QStringLiteral("SplashPage")},
        {QStringLiteral("login"), QStringLiteral("/login"), QStringLiteral("LoginPage")},
        {QStringLiteral("children"), QStringLiteral("/children"), QStringLiteral("ChildSelectPage")},
        {QStringLiteral("home"), QStringLiteral("/"), QStringLiteral("HomePage")},
        {QStringLiteral("learn"), QStringLiteral("/learn"), QStringLiteral("LearnHubPage")},
        {QStringLiteral("learn-session"), QStringLiteral("/learn/session"), QStringLiteral("LearnPage")},
        {QStringLiteral("game"), QStringLiteral("/game"), QStringLiteral("GamePage")},
        {QStringLiteral("book"), QStringLiteral("/book"), QStringLiteral("BookPage")},
        {QStringLiteral("review"), QStringLiteral("/review"), QStringLiteral("ReviewPage")},
        {QStringLiteral("review-session"), QStringLiteral("/review-session"), QStringLiteral("LearnPage")},
        {QStringLiteral("map"), QStringLiteral("/map"), QStringLiteral("GrowthMapPage")},
        {QStringLiteral("parent"), QStringLiteral("/parent"), QStringLiteral("ParentPage")},
        {QStringLiteral("ai-recommend"), QStringLiteral("/ai-recommend"), QStringLiteral("AIRecommendHome")},
        {QStringLiteral("placement-test"), QStringLiteral("/placement-test"), QStringLiteral("PlacementTestScreen")},
        {QStringLiteral("learning-analysis"), QStringLiteral("/learning-analysis"),
         QStringLiteral("LearningAnalysisScreen")},
    };
    return routes;
}

namespace resume {

// The URL-safe alphabet without padding keeps a "?" or "&" of the location from mixing with the
// gate page's own query.
QString encode(const QString &location)
{
    return QString::fromLatin1(
        location.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QString> decodeResumeLocation(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    QByteArray encoded = text->toLatin1();
    // toLatin1() replaces characters it cannot hold, so the comparison exposes them. A remainder
    // of 1 is no Base64 length, since one character carries only 6 of a byte's 8 bits.
    if (QString::fromLatin1(encoded) != *text || encoded.size() % 4 == 1)
        return std::nullopt;
    // Puts back the padding that encode() leaves off: "/" travels as "Lw" and is decoded as
    // "Lw==".
    while (encoded.size() % 4 != 0)
        encoded.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Stateless, so a sequence cut off at the end counts as an error and is not kept for a further
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString location = utf8.decode(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    return safeResumeLocation(location);
}

std::optional<QString> safeResumeLocation(const std::optional<QString> &text)
{
    // Two leading slashes would name a host, not a path of the application.
    if (!text || text->startsWith(QLatin1String("//")))
        return std::nullopt;
    const QUrl parsed = parseLocation(*text);
    if (!parsed.isValid() || !parsed.scheme().isEmpty() || !parsed.authority().isEmpty())
        return std::nullopt;
    // Dot segments are resolved first, so "/x/../login" counts as the gate page it names.
    const QUrl url = parsed.adjusted(QUrl::NormalizePathSegments);
    // Resuming to a gate page would lead back to the gate that is just being left.
    if (!url.path().startsWith(QLatin1Char('/')) || isGatePath(url.path()))
        return std::nullopt;
    // Returns the resolved and encoded form, not the text given: "/a/../learn" comes back as
    // "/learn".
    return url.toString(QUrl::FullyEncoded);
}

// Away from the gates the location itself is what waits; on a gate page it is the one in the
// query. A gate thus hands the same location on to the next gate without wrapping it again. The
// plain "from" is read when "from64" is absent or rejected.
std::optional<QString> pendingLocation(const QString &location)
{
    if (!isGatePath(pathOf(location)))
        return safeResumeLocation(location);
    if (auto fromEncoded = decodeResumeLocation(queryValue(location, QStringLiteral("from64"))))
        return fromEncoded;
    return safeResumeLocation(queryValue(location, QStringLiteral("from")));
}

QString gateLocation(const QString &gatePath, const std::optional<QString> &pending)
{
    if (!pending)
        return gatePath;
    return gatePath + QStringLiteral("?from64=") + encode(*pending);
}

} // namespace resume

// Asks in order whether the state is loading, signed in and has a child. For "/learn" without a
// sign-in the answer is "/login?from64=L2xlYXJu"; after the sign-in it becomes
// "/children?from64=L2xlYXJu", and with a child chosen "/learn". No value means that the location
// may stay.
std::optional<QString> authRedirect(const AuthState &state, const QString &location)
{
    const QString path = pathOf(location);
    const std::optional<QString> pending = resume::pendingLocation(location);
    // Comes first, so the other fields are not consulted while the state is loading.
    if (state.isLoading) {
        if (path == kSplashPath)
            return std::nullopt;
        return resume::gateLocation(kSplashPath, pending);
    }
    if (state.isAuthenticated) {
        if (state.currentChildId) {
            if (isGatePath(path))
                return pending.value_or(QStringLiteral("/"));
            return std::nullopt;
        }
        if (path == kChildrenPath)
            return std::nullopt;
        return resume::gateLocation(kChildrenPath, pending);
    }
    if (path == kLoginPath)
        return std::nullopt;
    return resume::gateLocation(kLoginPath, pending);
}

AppRouter::AppRouter(const AuthState &initialState, QObject *parent) : AppRouter(initialState, authRedirect, parent) {}

AppRouter::AppRouter(const AuthState &initialState, Redirect redirect, QObject *parent)
    : QObject(parent), redirect_(std::move(redirect)), authState_(initialState)
{
    // Gives the router a route from the start; no listener can be connected yet, so a view has to
    // read this first route itself.
    navigate(QStringLiteral("/"));
}

RouteMatch AppRouter::buildRoute(const QString &location, const AuthState &state)
{
    RouteMatch match;
    match.location = location;
    const QUrl url = parseLocation(location);
    match.path = pathOf(location);
    const QUrlQuery query(url.isValid() ? QUrlQuery(url) : QUrlQuery());
    const RouteDefinition *route = nullptr;
    if (url.isValid() && url.scheme().isEmpty() && url.authority().isEmpty()) {
        for (const RouteDefinition &r : appRoutes()) {
            if (r.path == match.path) {
                route = &r;
                break;
            }
        }
    }
    if (!route) {
        match.page = QStringLiteral("NotFoundPage");
        match.error = QStringLiteral("no routes for location: ") + location;
        match.arguments.insert(QStringLiteral("message"), QStringLiteral("页面未找到: ") + match.error);
        return match;
    }
    match.found = true;
    match.name = route->name;
    match.page = route->page;
    QVariantMap &args = match.arguments;
    const QString &name = route->name;
    const QString userId = QStringLiteral("userId");
    if (name == QLatin1String("home") || name == QLatin1String("map")) {
        args.insert(userId, userIdArgument(state));
        args.insert(QStringLiteral("childId"), childIdArgument(state));
    } else if (name == QLatin1String("learn")) {
        args.insert(userId, userIdArgument(state));
        args.insert(QStringLiteral("childId"), childIdArgument(state));
        addSelection(args, query);
    } else if (name == QLatin1String("learn-session")) {
        args.insert(userId, userIdArgument(state));
        args.insert(QStringLiteral("reviewMode"), false);
        addSelection(args, query);
    } else if (name == QLatin1String("review-session")) {
        args.insert(userId, userIdArgument(state));
        args.insert(QStringLiteral("reviewMode"), true);
        // This route shares LearnPage but does not read its query; the selection is passed as an
        // explicit null.
        args.insert(QStringLiteral("selection"), QVariant());
    } else if (name == QLatin1String("ai-recommend")) {
        args.insert(userId, userIdArgument(state));
        args.insert(QStringLiteral("title"), QStringLiteral("今日推荐"));
    } else if (name == QLatin1String("placement-test")) {
        args.insert(userId, userIdArgument(state));
        args.insert(QStringLiteral("level"), QStringLiteral("L1"));
    } else if (name == QLatin1String("book") || name == QLatin1String("review") || name == QLatin1String("parent")
               || name == QLatin1String("learning-analysis")) {
        args.insert(userId, userIdArgument(state));
    }
    return match;
}

void AppRouter::go(const QString &location)
{
    navigate(location);
}

void AppRouter::setAuthState(const mt::AuthState &state)
{
    authState_ = state;
    // Runs the current location again under the new state. A gate page may release its waiting
    // location, and a page that stays gets the new user or child in its arguments, so the route
    // can change while the location does not.
    navigate(route_.location.isEmpty() ? QStringLiteral("/") : route_.location);
}

void AppRouter::navigate(const QString &location)
{
    QString target = location;
    // Lists the locations tried, the requested one first, for finding loops and for the failure
    // text.
    QStringList history{target};
    std::optional<QString> failure;
    for (;;) {
        const std::optional<QString> next = redirect_(authState_, target);
        // A redirect to the same location counts as settled, not as a loop.
        if (!next || *next == target)
            break;
        // If "/a" leads to "/b" and back, the text ends in "/a => /b => /a".
        if (history.contains(*next)) {
            history.append(*next);
            failure = QStringLiteral("redirect loop detected ") + history.join(QStringLiteral(" => "));
            break;
        }
        history.append(*next);
        // The first entry is no redirect, hence the minus 1; a chain of exactly kRedirectLimit
        // redirects is still followed.
        if (history.size() - 1 > kRedirectLimit) {
            failure = QStringLiteral("too many redirects ") + history.join(QStringLiteral(" => "));
            break;
        }
        target = *next;
    }
    RouteMatch next;
    if (failure) {
        // A failed chain keeps the requested location, not the last one tried.
        next.location = location;
        next.path = pathOf(location);
        next.page = QStringLiteral("NotFoundPage");
        next.error = *failure;
        next.arguments.insert(QStringLiteral("message"), QStringLiteral("页面未找到: ") + *failure);
    } else {
        next = buildRoute(target, authState_);
    }
    // Both comparisons need the old route, so they come before the assignment; the signals come
    // after it, so a listener that reads the router sees the new route.
    const bool locationMoved = next.location != route_.location;
    const bool changed = !(next == route_);
    route_ = next;
    // The page first: a view that follows the location alone must never see a new location
    // while the old page is still the route.
    if (changed)
        emit routeChanged(route_);
    if (locationMoved)
        emit locationChanged(route_.location);
}

} // namespace mt
