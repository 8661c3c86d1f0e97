#pragma once

#include "state/auth_state.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace mt {

// The three pages that keep a visitor until the authentication state allows more.
inline const QString kSplashPath = QStringLiteral("/splash");
inline const QString kLoginPath = QStringLiteral("/login");
inline const QString kChildrenPath = QStringLiteral("/children");

// One entry of the route table: its name, its path and the page it shows.
struct RouteDefinition {
    QString name;
    QString path;
    QString page;
};

// The fifteen routes of the application, in table order.
const QList<RouteDefinition> &appRoutes();

// What the router shows for the current location: the route's name, path and page and the
// arguments the page is built with, or the not-found page with the routing error.
struct RouteMatch {
    Q_GADGET
    Q_PROPERTY(QString location MEMBER location)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QString page MEMBER page)
    Q_PROPERTY(QVariantMap arguments MEMBER arguments)
    Q_PROPERTY(bool found MEMBER found)
    Q_PROPERTY(QString error MEMBER error)

public:
    QString location;
    QString name;          // empty on the not-found page
    QString path;          // the location's path
    QString page;          // "NotFoundPage" when no route matches
    QVariantMap arguments; // see AppRouter::buildRoute
    bool found = false;
    QString error;         // the routing error's text form when not found

    friend bool operator==(const RouteMatch &, const RouteMatch &) = default;
};

// The resume-location helpers of the redirect rule.
namespace resume {
// URL-safe base64 of the UTF-8 bytes, without "=" padding.
QString encode(const QString &location);
// The location carried in "from64": none when absent, empty, not base64, not UTF-8 or not safe.
std::optional<QString> decodeResumeLocation(const std::optional<QString> &text);
// The location in its normalised text form when it stays inside the application and is no gate
// page: none for a scheme, an authority, a path not starting with "/" or a gate path.
std::optional<QString> safeResumeLocation(const std::optional<QString> &text);
// Where a visitor at `location` wants to go once the gate lets them through.
std::optional<QString> pendingLocation(const QString &location);
// The gate path, with "from64" carrying the pending location when there is one.
QString gateLocation(const QString &gatePath, const std::optional<QString> &pending);
} // namespace resume

// The redirect rule: the location to go to instead, or none to stay.
std::optional<QString> authRedirect(const AuthState &state, const QString &location);

// The application's router. It holds the current location, evaluates the redirect rule on every
// navigation and on every change of the authentication state, and tells the view which page to
// show with which arguments (go-navigation: one page, replaced on each navigation).
class AppRouter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(QString path READ path NOTIFY locationChanged)
    Q_PROPERTY(mt::RouteMatch route READ route NOTIFY routeChanged)

public:
    static constexpr int kRedirectLimit = 5;
    using Redirect = std::function<std::optional<QString>(const AuthState &, const QString &)>;

    // Starts at "/" and applies the redirect rule (authRedirect unless given another) for the
    // given state at once.
    explicit AppRouter(const AuthState &initialState = AuthState(), QObject *parent = nullptr);
    AppRouter(const AuthState &initialState, Redirect redirect, QObject *parent = nullptr);

    QString location() const { return route_.location; }
    QString path() const { return route_.path; }
    const RouteMatch &route() const { return route_; }
    const AuthState &authState() const { return authState_; }

    // Go-navigation: replaces the shown page with that of the location (after redirects).
    Q_INVOKABLE void go(const QString &location);

    // Builds what a location shows for the given state, without redirects.
    static RouteMatch buildRoute(const QString &location, const AuthState &state);

public slots:
    // The refresh signal: every new authentication state re-evaluates the current location.
    void setAuthState(const mt::AuthState &state);

signals:
    // On a navigation routeChanged comes first, then locationChanged.
    void locationChanged(const QString &location);
    void routeChanged(const mt::RouteMatch &route);

private:
    void navigate(const QString &location);

    Redirect redirect_;
    AuthState authState_;
    RouteMatch route_;
};

} // namespace mt

Q_DECLARE_METATYPE(mt::RouteMatch)
