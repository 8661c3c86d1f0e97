/*
 * Gives QML one object over a root scope, either the process-wide one or one handed over before
 * creation, and passes the router and authentication state through from it.
 */
#include "app_context.h"

#include "core/eyecare/eye_care_policy.h"

#include <QQmlEngine>

namespace mt {

namespace {
QPointer<AppScope> &givenScope()
{
    // A guarded pointer: once the given scope is destroyed it reads as null, and create falls back
    // to the process-wide one.
    static QPointer<AppScope> scope;
    return scope;
}
} // namespace

AppContext::AppContext(AppScope *scope, QObject *parent) : QObject(parent), scope_(scope) {}

AppContext *AppContext::create(QQmlEngine *engine, QJSEngine *)
{
    AppScope *scope = givenScope() ? givenScope().data() : &AppScope::instance();
    return new AppContext(scope, engine);
}

void AppContext::useScope(AppScope *scope) { givenScope() = scope; }

AppRouter *AppContext::router() const { return scope_ ? scope_->router() : nullptr; }

AuthNotifier *AppContext::auth() const { return scope_ ? scope_->auth() : nullptr; }

bool AppContext::eyeCareEnabledForPath(const QString &path) const { return mt::eyeCareEnabledForPath(path); }

} // namespace mt
