/*
 * Builds changed copies of the account record, its signed-out form and the child list as Qt
 * variants, and matches a child by its JSON id.
 */
#include "state/auth_state.h"

namespace mt {

AuthState AuthState::copyWith(const Changes &c) const
{
    AuthState next = *this;
    if (c.isLoading)
        next.isLoading = *c.isLoading;
    if (c.isAuthenticated)
        next.isAuthenticated = *c.isAuthenticated;
    // An empty optional means keep, so copyWith can't take a token or id back to none; signedOut
    // does that.
    if (c.accessToken)
        next.accessToken = c.accessToken;
    if (c.userId)
        next.userId = c.userId;
    if (c.currentChildId)
        next.currentChildId = c.currentChildId;
    if (c.children)
        next.children = *c.children;
    next.childError = c.childError;
    if (c.clearAuthError)
        next.authError.reset();
    else if (c.authError)
        next.authError = c.authError;
    return next;
}

AuthState AuthState::signedOut()
{
    AuthState s;
    s.isLoading = false;
    return s;
}

QVariantList AuthState::childrenValue() const
{
    QVariantList list;
    list.reserve(children.size());
    for (const QJsonObject &child : children)
        list.append(child.toVariantMap());
    return list;
}

bool childHasId(const QJsonObject &child, qint64 id)
{
    const QJsonValue value = child.value(QLatin1String("id"));
    // The string "7" or a missing id doesn't match 7, since only a JSON number passes isDouble.
    return value.isDouble() && value.toDouble() == double(id);
}

} // namespace mt
