/*
 * Runs the sign-in and registration form: it keeps the typed texts, checks them, calls the
 * authentication holder and reports refusals and failures as messages. submit and requestCode each
 * start a coroutine that works on copied inputs and guarded pointers, and that looks whether the
 * controller still exists before handing over the result. A busy flag for each kind of call blocks
 * a second one meanwhile. A code that was sent starts the countdown, which tick runs down and
 * which also blocks the next request.
 */
#include "presentation/login/login_controller.h"

#include "core/async/scope_exit.h"
#include "state/auth_notifier.h"

#include <QRegularExpression>
#include <QTimer>

namespace mt {

namespace {

const QString kMissingInput = QStringLiteral("请输入邮箱/账号和密码");
const QString kShortPassword = QStringLiteral("密码至少需要8位");
const QString kBadEmail = QStringLiteral("请输入正确的邮箱地址");
const QString kBadCode = QStringLiteral("请输入6位数字验证码");
const QString kMissingNickname = QStringLiteral("请输入昵称");

bool isSixDigits(const QString &text)
{
    // The anchors \A and \z tie the match to the whole text: "12345" and "1234567" fail, and so
    // does a code followed by a line break, which $ would let through.
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9]{6}\\z"));
    return pattern.match(text).hasMatch();
}

// The holder's sign-in error, or the fallback when it has none (or is gone).
QString authErrorOr(const AuthNotifier *auth, const QString &fallback)
{
    // The holder keeps its error in its state, so this is read after the call has ended; a null
    // holder gives the fallback.
    if (auth && auth->state().authError)
        return *auth->state().authError;
    return fallback;
}

} // namespace

bool isValidEmail(const QString &text)
{
    // \s with Unicode properties: every kind of blank counts, the ideographic space included.
    static const QRegularExpression pattern(QStringLiteral("\\A[^\\s@]+@[^\\s@]+\\.[^\\s@]+\\z"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    // The part after the "@" may hold several full stops, since the class excludes only blanks and
    // "@". An outer blank fails the match, which is why the callers here trim first.
    return pattern.match(text).hasMatch();
}

LoginController::LoginController(QObject *parent) : QObject(parent), timer_(new QTimer(this))
{
    timer_->setObjectName(QStringLiteral("countdown-timer"));
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &LoginController::tick);
}

LoginController::~LoginController()
{
    // The timer is a child object and is deleted only after this body, by QObject's destructor;
    // stopping it now ends the ticks before the members go.
    timer_->stop();
}

void LoginController::setAuth(AuthNotifier *auth)
{
    if (auth_ == auth)
        return;
    auth_ = auth;
    emit authChanged();
}

void LoginController::setAccount(const QString &text)
{
    // An unchanged text emits nothing, so a two-way binding that writes the same value back ends
    // here; the other setters do likewise.
    if (account_ == text)
        return;
    account_ = text;
    emit accountChanged();
}

void LoginController::setPassword(const QString &text)
{
    if (password_ == text)
        return;
    password_ = text;
    emit passwordChanged();
}

void LoginController::setCode(const QString &text)
{
    if (code_ == text)
        return;
    code_ = text;
    emit codeChanged();
}

void LoginController::setNickname(const QString &text)
{
    if (nickname_ == text)
        return;
    nickname_ = text;
    emit nicknameChanged();
}

void LoginController::setLoginMode(bool loginMode)
{
    if (loginMode_ == loginMode)
        return;
    loginMode_ = loginMode;
    emit loginModeChanged();
}

QString LoginController::sendCodeLabel() const
{
    // A request under way hides the countdown; otherwise 42 seconds left read "42s".
    if (sendingCode_)
        return QStringLiteral("发送中…");
    if (countdown_ == 0)
        return QStringLiteral("发送验证码");
    return QString::number(countdown_) + QLatin1Char('s');
}

QString LoginController::heading() const
{
    return loginMode_ ? QStringLiteral("欢迎回来") : QStringLiteral("创建账号");
}

QString LoginController::subtitle() const
{
    return loginMode_ ? QStringLiteral("登录明途识字，继续学习之旅") : QStringLiteral("邮箱注册，开启识字之旅");
}

QString LoginController::accountLabel() const
{
    return loginMode_ ? QStringLiteral("邮箱/账号") : QStringLiteral("邮箱");
}

QString LoginController::submitLabel() const
{
    return loginMode_ ? QStringLiteral("登录") : QStringLiteral("注册");
}

QString LoginController::switchLabel() const
{
    return loginMode_ ? QStringLiteral("没有账号？立即注册") : QStringLiteral("已有账号？立即登录");
}

QString LoginController::validate() const
{
    const QString account = account_.trimmed();
    // The password counts as typed: eight blanks are a password.
    if (account.isEmpty() || password_.isEmpty())
        return kMissingInput;
    // size() counts UTF-16 units, so a character outside the basic plane, such as many emoji,
    // counts as two of the eight.
    if (password_.size() < kPasswordMinLength)
        return kShortPassword;
    // Signing in stops here because its account need not be an e-mail address; the remaining rules
    // are for registration.
    if (loginMode_)
        return {};
    if (!isValidEmail(account))
        return kBadEmail;
    if (!isSixDigits(code_.trimmed()))
        return kBadCode;
    if (nickname_.trimmed().isEmpty())
        return kMissingNickname;
    return {};
}

void LoginController::submit()
{
    if (submitting_)
        return;
    const QString refusal = validate();
    if (!refusal.isEmpty()) {
        emit message(refusal);
        return;
    }
    // A copy of the inputs, so typing or switching mode during the call changes neither what is
    // sent nor which failure text is chosen.
    SubmitRequest request{loginMode_, account_.trimmed(), password_, code_.trimmed(), nickname_.trimmed()};
    // Set before the coroutine starts: a task runs at once up to its first wait and may even
    // finish there, and a flag set afterwards would then stay on.
    setSubmitting(true);
    auto running = runSubmit(QPointer<LoginController>(this), auth_, std::move(request));
}

QCoro::Task<void> LoginController::runSubmit(QPointer<LoginController> self, QPointer<AuthNotifier> auth,
                                             SubmitRequest request)
{
    // The button comes back whatever the sign-in throws.
    const ScopeExit done([self] {
        if (self)
            self->setSubmitting(false);
    });
    // Without a holder this stays false, and the user gets the fallback failure text.
    bool ok = false;
    if (auth && request.loginMode) {
        auto signIn = auth->login(request.account, request.password);
        ok = co_await std::move(signIn);
    } else if (auth) {
        auto registration = auth->registerEmail(request.account, request.code, request.password, request.nickname);
        ok = co_await std::move(registration);
    }
    // Both the controller and the holder may have been destroyed during the wait; only the
    // controller is essential from here on.
    if (!self)
        co_return;
    self->finishSubmit(ok, request.loginMode, auth.data());
}

void LoginController::finishSubmit(bool ok, bool loginMode, AuthNotifier *auth)
{
    setSubmitting(false);
    if (!ok)
        emit message(authErrorOr(auth, loginMode ? QStringLiteral("登录失败") : QStringLiteral("注册失败")));
}

void LoginController::requestCode()
{
    if (!canSendCode())
        return;
    const QString email = account_.trimmed();
    if (!isValidEmail(email)) {
        emit message(kBadEmail);
        return;
    }
    setSendingCode(true);
    auto running = runRequestCode(QPointer<LoginController>(this), auth_, email);
}

QCoro::Task<void> LoginController::runRequestCode(QPointer<LoginController> self, QPointer<AuthNotifier> auth,
                                                  QString email)
{
    // Covers a call that throws; after a normal end finishRequestCode has already cleared the flag
    // and this changes nothing.
    const ScopeExit done([self] {
        if (self)
            self->setSendingCode(false);
    });
    bool ok = false;
    if (auth) {
        auto sent = auth->sendEmailCode(email);
        ok = co_await std::move(sent);
    }
    if (!self)
        co_return;
    self->finishRequestCode(ok, auth.data());
}

void LoginController::finishRequestCode(bool ok, AuthNotifier *auth)
{
    setSendingCode(false);
    // A failed request starts no countdown, so the user can try again at once.
    if (!ok) {
        emit message(authErrorOr(auth, QStringLiteral("验证码发送失败")));
        return;
    }
    timer_->stop();
    setCountdown(kCountdownSeconds);
    timer_->start();
}

void LoginController::tick()
{
    // Counting 60 down takes sixty ticks: the tick that finds 1 sets 0 and stops the timer, so the
    // value never goes negative.
    if (countdown_ <= 1) {
        timer_->stop();
        setCountdown(0);
        return;
    }
    setCountdown(countdown_ - 1);
}

void LoginController::setSubmitting(bool submitting)
{
    if (submitting_ == submitting)
        return;
    submitting_ = submitting;
    emit submittingChanged();
}

void LoginController::setSendingCode(bool sending)
{
    if (sendingCode_ == sending)
        return;
    sendingCode_ = sending;
    emit sendCodeChanged();
}

void LoginController::setCountdown(int seconds)
{
    if (countdown_ == seconds)
        return;
    countdown_ = seconds;
    // The same signal as for sendingCode_, because canSendCode and the button's label depend on
    // both values.
    emit sendCodeChanged();
}

} // namespace mt
