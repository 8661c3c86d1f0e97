#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqml.h>

#include "app/app_scope.h"
#include "core/eyecare/eye_care_gate_controller.h"
#include "core/router/app_router.h"
#include "state/auth_notifier.h"
#include "state/character_notifier.h"

class QQmlEngine;
class QJSEngine;

namespace mt {

// The root scope as QML sees it: the views reach the router and the authentication state through
// this singleton. It serves the process-wide scope unless a test hands it another before the
// first view is loaded.
class AppContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(mt::AppRouter *router READ router CONSTANT)
    Q_PROPERTY(mt::AuthNotifier *auth READ auth CONSTANT)
    Q_PROPERTY(mt::AppScope *scope READ scope CONSTANT)

public:
    explicit AppContext(AppScope *scope, QObject *parent = nullptr);

    static AppContext *create(QQmlEngine *engine, QJSEngine *scriptEngine);
    // The scope the next created context serves; none means the process-wide one.
    static void useScope(AppScope *scope);

    AppRouter *router() const;
    AuthNotifier *auth() const;
    // The scope itself, for page controllers that take their holders from it.
    AppScope *scope() const { return scope_; }

    // False exactly on the parent area, whose page the eye-care gate never locks.
    Q_INVOKABLE bool eyeCareEnabledForPath(const QString &path) const;

private:
    QPointer<AppScope> scope_;
};

// The holders' types, known to QML by name; only the scope creates them.
struct AppRouterForeign {
    Q_GADGET
    QML_FOREIGN(mt::AppRouter)
    QML_NAMED_ELEMENT(AppRouter)
    QML_UNCREATABLE("The router belongs to the root scope.")
};

struct AuthNotifierForeign {
    Q_GADGET
    QML_FOREIGN(mt::AuthNotifier)
    QML_NAMED_ELEMENT(AuthNotifier)
    QML_UNCREATABLE("The authentication state belongs to the root scope.")
};

struct AppScopeForeign {
    Q_GADGET
    QML_FOREIGN(mt::AppScope)
    QML_NAMED_ELEMENT(AppScope)
    QML_UNCREATABLE("The root scope is made once, by the application.")
};

struct CharacterNotifierForeign {
    Q_GADGET
    QML_FOREIGN(mt::CharacterNotifier)
    QML_NAMED_ELEMENT(CharacterNotifier)
    QML_UNCREATABLE("The learning state belongs to the root scope.")
};

struct RouteMatchForeign {
    Q_GADGET
    QML_FOREIGN(mt::RouteMatch)
    QML_VALUE_TYPE(routeMatch)
};

struct AuthStateForeign {
    Q_GADGET
    QML_FOREIGN(mt::AuthState)
    QML_VALUE_TYPE(authState)
};

// The gate's rules, made by each EyeCareGate view.
struct EyeCareGateControllerForeign {
    Q_GADGET
    QML_FOREIGN(mt::EyeCareGateController)
    QML_NAMED_ELEMENT(EyeCareGateController)
};

} // namespace mt
