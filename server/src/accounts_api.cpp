// Accounts and children: sign-in, e-mail codes, registration, the account's children.
#include "api_core.h"

#include "crypto.h"

#include <QRegularExpression>


namespace mingtu {

namespace {

using namespace api;

// The user messages below spell these limits out as well: 10 minutes in the mail, 60 seconds
// between codes, 15 minutes after failed sign-ins, 20 children. A changed constant needs its text
// changed with it.
constexpr int64_t kCodeLifetimeMs = 10 * 60 * 1000;
constexpr int64_t kCodeIntervalMs = 60 * 1000;
constexpr int kCodeAttempts = 5;
constexpr int kLoginFailures = 5;
constexpr int64_t kLoginWindowMs = 15 * 60 * 1000;
constexpr int kMaxChildren = 20;

// Counted in UTF-16 units on the normalised name. validEmail and login share it, so no name that
// can be registered is too long to sign in.
constexpr qsizetype kMaxEmailLength = 254;

// ---------------------------------------------------------------- failed sign-ins (in the database)

// Failures of the last window per username, in the database so that every server over it counts the
// same; each failure also drops the failures older than the window, so the table holds one window.
bool loginBlocked(Db &d, const QString &user) {
    // A sign-in refused by this check adds no failure, so a block ends by itself. With failures at
    // minutes 0, 1, 2, 3 and 4, the count drops to four at minute 15, when the first one is no
    // longer newer than the window's start, and the next attempt is let through.
    Stmt s = d.prepare("SELECT COUNT(*) FROM login_failures WHERE username = ? AND failed_at > ?");
    s.bind(1, user).bind(2, nowMs() - kLoginWindowMs);
    return s.step() && s.i64(0) >= kLoginFailures;
}

void noteLoginFailure(Db &d, const QString &user) {
    const int64_t now = nowMs();
    {
        // Clears old rows of every username, not just this one. The <= is the exact complement of
        // the > in loginBlocked, so no row that still counts is removed.
        Stmt s = d.prepare("DELETE FROM login_failures WHERE failed_at <= ?");
        s.bind(1, now - kLoginWindowMs).run();
    }
    Stmt s = d.prepare("INSERT INTO login_failures(username, failed_at) VALUES(?, ?)");
    s.bind(1, user).bind(2, now).run();
}

// Called after a correct password, so earlier slips do not add up with later ones towards a block.
void clearLoginFailures(Db &d, const QString &user) {
    Stmt s = d.prepare("DELETE FROM login_failures WHERE username = ?");
    s.bind(1, user).run();
}

// ---------------------------------------------------------------- accounts

bool validEmail(const QString &e) {
    thread_local const QRegularExpression re(QStringLiteral(R"(^[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,}$)"));
    return e.size() <= kMaxEmailLength && re.match(e).hasMatch();
}

// Addresses are stored, looked up, hashed with their code and used in transaction keys in this
// form. An entry point that skipped it would miss the account of someone who typed a capital
// letter.
QString normalEmail(const QString &raw) { return raw.trimmed().toLower(); }

void checkPassword(const QString &pw) {
    if (pw.size() < 8) unprocessable(QStringLiteral("密码至少需要8位"));
    if (pw.size() > 128) unprocessable(QStringLiteral("密码不能超过128位"));
}

// The table gets only the SHA-256 of the token; the plain token exists in this answer alone and
// cannot be read back later. authenticate hashes what the client sends and looks that up, so both
// sides must hash the same text. The id travels as a JSON double, exact up to 2^53.
QJsonObject issueToken(Db &d, int64_t account) {
    const std::string token = base64Url(randomBytes(32));
    Stmt s = d.prepare("INSERT INTO tokens(hash, account_id, created_at, expires_at) VALUES(?, ?, ?, ?)");
    const int64_t now = nowMs();
    s.bind(1, std::string_view(sha256(token))).bind(2, account).bind(3, now).bind(4, now + kTokenLifetimeMs).run();
    return {{QStringLiteral("token"), QString::fromStdString(token)}, {QStringLiteral("userId"), static_cast<double>(account)}};
}

void login(const Request &req, Response &res) {
    const Body b(req.body);
    const QString user = normalEmail(b.requireText("username"));
    const QString password = b.requireText("password");
    if (user.isEmpty() || password.isEmpty()) badRequest(QStringLiteral("请输入账号和密码"));
    // A name longer than any address is no account's: refused before it is counted or stored.
    if (user.size() > kMaxEmailLength) throw ApiError(400, "VALIDATION_FAILED", QStringLiteral("账号或密码错误"));
    Db &d = db();
    if (loginBlocked(d, user)) throw ApiError(429, "RATE_LIMITED", QStringLiteral("登录失败次数过多，请15分钟后再试"));
    int64_t account = 0;
    std::string salt, hash;
    // Starts at the configured count for the case of no account. A found row replaces it with the
    // count its hash was made with, so changing the option leaves existing passwords valid.
    int iterations = options().passwordIterations;
    {
        Stmt s = d.prepare("SELECT id, pw_salt, pw_hash, pw_iterations FROM accounts WHERE email = ?");
        s.bind(1, user);
        if (s.step()) {
            account = s.i64(0);
            salt = s.bytes(1);
            hash = s.bytes(2);
            iterations = static_cast<int>(s.i64(3));
        }
    }
    // An unknown account costs the same time as a wrong password.
    const std::string computed = pbkdf2(toStd(password), account ? salt : std::string(16, 'x'), iterations);
    // Both cases take the same path and give the same text, so the answer does not tell whether
    // the account exists. Failures for unknown names are counted too.
    if (account == 0 || !constantTimeEqual(computed, hash)) {
        noteLoginFailure(d, user);
        throw ApiError(400, "VALIDATION_FAILED", QStringLiteral("账号或密码错误"));
    }
    clearLoginFailures(d, user);
    ok(res, issueToken(d, account));
}

void sendCode(const Request &req, Response &res) {
    const Body b(req.body);
    const QString email = normalEmail(b.requireText("email"));
    if (!validEmail(email)) unprocessable(QStringLiteral("邮箱格式不正确"));
    Db &d = db();
    const int64_t now = nowMs();
    // Eight random bytes form a 64-bit number, reduced modulo 1000000 and padded to six digits: a
    // remainder of 42 becomes "000042". The zeros matter because registerEmail accepts exactly six
    // digits. Six digits and the terminator fit the buffer.
    const std::string code = [] {
        const std::string r = randomBytes(8);
        uint64_t v = 0;
        for (unsigned char c : r) v = (v << 8) | c;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%06u", static_cast<unsigned>(v % 1000000));
        return std::string(buf);
    }();
    {
        // registerEmail opens its transaction with the same key; keep the two strings alike.
        Transaction tx(d, "email:" + toStd(email));
        {
            Stmt s = d.prepare("SELECT 1 FROM accounts WHERE email = ?");
            s.bind(1, email);
            if (s.step()) throw ApiError(409, "EMAIL_TAKEN", QStringLiteral("该邮箱已注册，请直接登录"));
        }
        {
            Stmt s = d.prepare("SELECT sent_at FROM email_codes WHERE email = ?");
            s.bind(1, email);
            // A request exactly 60 seconds after the last one passes. The throw leaves the earlier
            // code and its attempt count as they were.
            if (s.step() && now - s.i64(0) < kCodeIntervalMs)
                throw ApiError(429, "RATE_LIMITED", QStringLiteral("验证码发送过于频繁，请60秒后再试"));
        }
        // One row per address: a new code overwrites the old one, which stops working at once, and
        // the attempts start again from 0.
        Stmt s = d.prepare("INSERT INTO email_codes(email, code_hash, sent_at, expires_at, attempts) VALUES(?, ?, ?, ?, 0) "
                          "ON CONFLICT(email) DO UPDATE SET code_hash = excluded.code_hash, sent_at = excluded.sent_at, "
                          "expires_at = excluded.expires_at, attempts = 0");
        // The address is hashed along with the code, so a hash fits one address only.
        // registerEmail must build the same "email:code" text.
        s.bind(1, email).bind(2, std::string_view(sha256(toStd(email) + ":" + code))).bind(3, now).bind(4, now + kCodeLifetimeMs).run();
        tx.commit();
    }
    // Sent after the commit, so a refused request mails nothing and the transaction is not held
    // open while the mail goes out.
    const QString c = QString::fromStdString(code);
    options().mailer->send({email, QStringLiteral("明途识字注册验证码"),
                        QStringLiteral("您的验证码是 %1，10分钟内有效。").arg(c), c});
    ok(res, QJsonValue(QJsonValue::Null));
}

// Input checks come first because they cost little, then the password hash, then the transaction
// that spends the code and creates the account and its token together.
void registerEmail(const Request &req, Response &res) {
    const Body b(req.body);
    const QString email = normalEmail(b.requireText("email"));
    const QString code = b.requireText("code").trimmed();
    const QString password = b.requireText("password");
    const QString nickname = b.requireText("nickname").trimmed();
    if (!validEmail(email)) unprocessable(QStringLiteral("邮箱格式不正确"));
    thread_local const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    if (!sixDigits.match(code).hasMatch()) unprocessable(QStringLiteral("验证码必须是6位数字"));
    checkPassword(password);
    if (nickname.isEmpty() || nickname.size() > 20) unprocessable(QStringLiteral("昵称需为1到20个字"));
    // The slow hash is made before the write lock is taken.
    const std::string salt = randomBytes(16);
    const std::string hash = pbkdf2(toStd(password), salt, options().passwordIterations);
    Db &d = db();
    Transaction tx(d, "email:" + toStd(email));
    {
        // Checked again although sendCode did so: the address may have been registered since the
        // code was mailed.
        Stmt s = d.prepare("SELECT 1 FROM accounts WHERE email = ?");
        s.bind(1, email);
        if (s.step()) throw ApiError(409, "EMAIL_TAKEN", QStringLiteral("该邮箱已注册，请直接登录"));
    }
    std::string stored;
    int64_t expires = 0, attempts = 0;
    {
        Stmt s = d.prepare("SELECT code_hash, expires_at, attempts FROM email_codes WHERE email = ?");
        s.bind(1, email);
        if (s.step()) {
            stored = s.bytes(0);
            expires = s.i64(1);
            attempts = s.i64(2);
        }
    }
    // With no row, stored stays empty and the code is unusable. After five wrong tries attempts is
    // 5, and even the right code fails until sendCode writes a new one.
    const bool usable = !stored.empty() && expires > nowMs() && attempts < kCodeAttempts;
    if (!usable || !constantTimeEqual(stored, sha256(toStd(email) + ":" + toStd(code)))) {
        if (!stored.empty()) {
            Stmt s = d.prepare("UPDATE email_codes SET attempts = attempts + 1 WHERE email = ?");
            s.bind(1, email).run();
            // Commits before the throw so that the raised count survives; otherwise wrong guesses
            // would never use up the code. Nothing else has been written at this point.
            tx.commit();
        }
        throw ApiError(400, "VALIDATION_FAILED", QStringLiteral("验证码错误或已过期"));
    }
    {
        // A code works once. The deletion shares the account's transaction, so if a later step
        // fails the code is still there for another try.
        Stmt s = d.prepare("DELETE FROM email_codes WHERE email = ?");
        s.bind(1, email).run();
    }
    int64_t account = 0;
    {
        Stmt s = d.prepare(
            "INSERT INTO accounts(email, nickname, pw_salt, pw_hash, pw_iterations, created_at) VALUES(?, ?, ?, ?, ?, ?) RETURNING id");
        // The iteration count is stored beside the hash because login must repeat the same
        // derivation.
        s.bind(1, email).bind(2, nickname).bind(3, std::string_view(salt)).bind(4, std::string_view(hash)).bind(5, options().passwordIterations).bind(6, nowMs());
        if (s.step()) account = s.i64(0);
        s.run();
    }
    QJsonObject data = issueToken(d, account);
    tx.commit();
    logLine("account " + std::to_string(account) + " registered");
    ok(res, data);
}

// ---------------------------------------------------------------- children

QJsonObject childJson(int64_t id, const QString &name) {
    return {{QStringLiteral("id"), static_cast<double>(id)}, {QStringLiteral("name"), name}};
}

// The list depends on the token's account alone. A userId in the query is optional and only has to
// agree with it.
void listChildren(const Request &req, Response &res) {
    const Caller c = authenticate(req);
    checkUser(c, queryInt(req, "userId"));
    QJsonArray list;
    Stmt s = db().prepare("SELECT id, name FROM children WHERE account_id = ? ORDER BY id");
    s.bind(1, c.accountId);
    while (s.step()) list.append(childJson(s.i64(0), s.text(1)));
    ok(res, list);
}

void createChild(const Request &req, Response &res) {
    const Caller c = authenticate(req);
    const Body b(req.body);
    checkUser(c, b.optionalInt("userId", 0, INT64_MAX));
    const QString name = b.requireText("name").trimmed();
    if (name.isEmpty() || name.size() > 20) unprocessable(QStringLiteral("孩子名字需为1到20个字"));
    Db &d = db();
    // Count and insert share one transaction under the account's key. With 19 children the insert
    // goes ahead and makes 20; with 20 it is refused.
    Transaction tx(d, accountScope(c.accountId));
    {
        Stmt s = d.prepare("SELECT COUNT(*) FROM children WHERE account_id = ?");
        s.bind(1, c.accountId);
        if (s.step() && s.i64(0) >= kMaxChildren) unprocessable(QStringLiteral("每个账号最多添加20个孩子"));
    }
    int64_t id = 0;
    {
        Stmt s = d.prepare("INSERT INTO children(account_id, name, created_at) VALUES(?, ?, ?) RETURNING id");
        s.bind(1, c.accountId).bind(2, name).bind(3, nowMs());
        if (s.step()) id = s.i64(0);
        s.run();
    }
    tx.commit();
    ok(res, childJson(id, name));
}

// Building this object only records the function; the routes enter the table when installRoutes
// calls it. Each path is a regular expression that must match the whole request path.
const Resource kRoutes("accounts", [] {
    route("POST", "/api/v1/users/login", login);
    route("POST", "/api/v1/users/email/send-code", sendCode);
    route("POST", "/api/v1/users/email/register", registerEmail);
    route("GET", "/api/v1/users/children", listChildren);
    route("POST", "/api/v1/users/children", createChild);
});

}  // namespace

}  // namespace mingtu
