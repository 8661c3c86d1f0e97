#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("state/auth_notifier.h")

namespace mt {

class AuthNotifier;

// The child selection page's state and actions: the account's children and the last child
// error as the authentication state holder has them, the new child's name and the creation
// running. Selecting or creating a child makes it current in the holder; the router then moves
// on by itself.
class ChildSelectController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mt::AuthNotifier *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(QVariantList children READ children NOTIFY childrenChanged)
    Q_PROPERTY(QString childError READ childError NOTIFY childErrorChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY childrenChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)
    Q_PROPERTY(QString createLabel READ createLabel NOTIFY creatingChanged)

public:
    static constexpr int kNameMaxLength = 20;

    explicit ChildSelectController(QObject *parent = nullptr);

    AuthNotifier *auth() const { return auth_; }
    void setAuth(AuthNotifier *auth);
    QVariantList children() const;
    // Empty when there is none.
    QString childError() const;
    QString heading() const;
    QString name() const { return name_; }
    void setName(const QString &name);
    bool creating() const { return creating_; }
    QString createLabel() const;

    // How a child object is shown: its "name", or "孩子" without one; its "age" followed by " 岁",
    // or nothing without one (the rule ChildProfile keeps for every list of children).
    Q_INVOKABLE static QString displayName(const QVariantMap &child);
    Q_INVOKABLE static QString ageLine(const QVariantMap &child);

public slots:
    // Loads the account's children again (the retry after a failed load).
    void reload();
    // Makes the child with this "id" (a number, taken as an integer) the current one.
    void select(const QVariant &childId);
    // Creates a child named as typed (the holder trims it) and makes it current.
    void create();
    // Signs the account out (another parent signs in); the router then shows the sign-in page.
    void signOut();

signals:
    void authChanged();
    void childrenChanged();
    void childErrorChanged();
    void nameChanged();
    void creatingChanged();

private:
    // Runs on its own; a controller gone by the time it completes is left alone.
    static QCoro::Task<void> runCreate(QPointer<ChildSelectController> self, QPointer<AuthNotifier> auth,
                                       QString name);
    void setCreating(bool creating);

    QPointer<AuthNotifier> auth_;
    QString name_;
    bool creating_ = false;
};

} // namespace mt
