#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("state/auth_notifier.h")

class QTimer;

namespace mt {

class AuthNotifier;

// True when the whole text is one or more characters that are neither white space nor "@", then
// "@", then such characters around a full stop: "a@b.c" is an address, "a@b", "a @b.c" and
// "a@b@c.d" are not.
bool isValidEmail(const QString &text);

// The sign-in page's state and rules: the four inputs, sign-in or registration mode, the checks
// made before anything is sent, the calls to the authentication state holder and the countdown
// before another verification code may be asked for. It never navigates: the router moves on
// when the holder signs the account in. Every error goes out through `message`.
class LoginController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mt::AuthNotifier *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY accountChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY nicknameChanged)
    Q_PROPERTY(bool loginMode READ loginMode WRITE setLoginMode NOTIFY loginModeChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(bool sendingCode READ sendingCode NOTIFY sendCodeChanged)
    Q_PROPERTY(int countdown READ countdown NOTIFY sendCodeChanged)
    Q_PROPERTY(bool canSendCode READ canSendCode NOTIFY sendCodeChanged)
    Q_PROPERTY(QString sendCodeLabel READ sendCodeLabel NOTIFY sendCodeChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY loginModeChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY loginModeChanged)
    Q_PROPERTY(QString accountLabel READ accountLabel NOTIFY loginModeChanged)
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY loginModeChanged)
    Q_PROPERTY(QString switchLabel READ switchLabel NOTIFY loginModeChanged)

public:
    static constexpr int kCountdownSeconds = 60;
    static constexpr int kPasswordMinLength = 8;

    explicit LoginController(QObject *parent = nullptr);
    ~LoginController() override;

    AuthNotifier *auth() const { return auth_; }
    void setAuth(AuthNotifier *auth);
    QString account() const { return account_; }
    void setAccount(const QString &text);
    QString password() const { return password_; }
    void setPassword(const QString &text);
    QString code() const { return code_; }
    void setCode(const QString &text);
    QString nickname() const { return nickname_; }
    void setNickname(const QString &text);
    bool loginMode() const { return loginMode_; }
    void setLoginMode(bool loginMode);

    bool submitting() const { return submitting_; }
    bool sendingCode() const { return sendingCode_; }
    int countdown() const { return countdown_; }
    bool canSendCode() const { return !sendingCode_ && countdown_ == 0; }
    QString sendCodeLabel() const;

    QString heading() const;
    QString subtitle() const;
    QString accountLabel() const;
    QString submitLabel() const;
    QString switchLabel() const;

    // The once-a-second timer of the countdown; running only while the countdown is above 0.
    QTimer *countdownTimer() const { return timer_; }

    // The first rule the inputs break, as the message to show; empty when they may be sent.
    QString validate() const;

public slots:
    // Checks the inputs and, when they pass, signs in or registers.
    void submit();
    // Checks the account as an e-mail address and asks for a verification code.
    void requestCode();
    // Flips between signing in and registering; the typed texts stay.
    void toggleMode() { setLoginMode(!loginMode_); }
    // One second of the countdown (what the timer runs).
    void tick();

signals:
    void authChanged();
    void accountChanged();
    void passwordChanged();
    void codeChanged();
    void nicknameChanged();
    void loginModeChanged();
    void submittingChanged();
    void sendCodeChanged();
    // A transient message for the user (every refusal and failure).
    void message(const QString &text);

private:
    struct SubmitRequest {
        bool loginMode = true;
        QString account, password, code, nickname;
    };
    // The calls run on their own; a controller gone by the time they complete is left alone.
    static QCoro::Task<void> runSubmit(QPointer<LoginController> self, QPointer<AuthNotifier> auth,
                                       SubmitRequest request);
    static QCoro::Task<void> runRequestCode(QPointer<LoginController> self, QPointer<AuthNotifier> auth,
                                            QString email);
    void finishSubmit(bool ok, bool loginMode, AuthNotifier *auth);
    void finishRequestCode(bool ok, AuthNotifier *auth);
    void setSubmitting(bool submitting);
    void setSendingCode(bool sending);
    void setCountdown(int seconds);

    QPointer<AuthNotifier> auth_;
    QString account_, password_, code_, nickname_;
    bool loginMode_ = true;
    bool submitting_ = false;
    bool sendingCode_ = false;
    int countdown_ = 0;
    QTimer *timer_;
};

} // namespace mt
