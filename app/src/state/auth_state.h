#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace mt {

// The signed-in parent account and the selected child, as one immutable record. Every change
// makes a new record (copyWith); views read single fields through AuthNotifier.
struct AuthState {
    Q_GADGET
    Q_PROPERTY(bool isLoading MEMBER isLoading)
    Q_PROPERTY(bool isAuthenticated MEMBER isAuthenticated)
    Q_PROPERTY(QVariant accessToken READ accessTokenValue)
    Q_PROPERTY(QVariant userId READ userIdValue)
    Q_PROPERTY(QVariant currentChildId READ currentChildIdValue)
    Q_PROPERTY(QVariantList children READ childrenValue)
    Q_PROPERTY(QVariant childError READ childErrorValue)
    Q_PROPERTY(QVariant authError READ authErrorValue)

public:
    bool isLoading = true;
    bool isAuthenticated = false;
    std::optional<QString> accessToken;
    std::optional<qint64> userId;
    std::optional<qint64> currentChildId;
    QList<QJsonObject> children; // as the server sent them: "id", "name", optionally "age"
    std::optional<QString> childError;
    std::optional<QString> authError;

    // The arguments of copyWith. A field left empty keeps its old value, except childError, which
    // is always taken from here (left empty it clears the message), and authError, which is
    // cleared by clearAuthError, replaced when given and kept otherwise.
    struct Changes {
        std::optional<bool> isLoading;
        std::optional<bool> isAuthenticated;
        std::optional<QString> accessToken;
        std::optional<qint64> userId;
        std::optional<qint64> currentChildId;
        std::optional<QList<QJsonObject>> children;
        std::optional<QString> childError;
        std::optional<QString> authError;
        bool clearAuthError = false;
    };

    AuthState copyWith(const Changes &changes) const;

    // Not loading, not signed in, no children, every other field none.
    static AuthState signedOut();

    QVariant accessTokenValue() const { return accessToken ? QVariant(*accessToken) : QVariant(); }
    QVariant userIdValue() const { return userId ? QVariant(*userId) : QVariant(); }
    QVariant currentChildIdValue() const { return currentChildId ? QVariant(*currentChildId) : QVariant(); }
    QVariantList childrenValue() const;
    QVariant childErrorValue() const { return childError ? QVariant(*childError) : QVariant(); }
    QVariant authErrorValue() const { return authError ? QVariant(*authError) : QVariant(); }

    friend bool operator==(const AuthState &, const AuthState &) = default;
};

// A child's "id" when it is a JSON number equal to `id`.
bool childHasId(const QJsonObject &child, qint64 id);

} // namespace mt

Q_DECLARE_METATYPE(mt::AuthState)
