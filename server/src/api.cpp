#include "api.h"

#include "books_api.h"
#include "content.h"
#include "crypto.h"
#include "db.h"
#include "util.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <unordered_map>

namespace mingtu {

namespace {

using httplib::Request;
using httplib::Response;

ApiOptions g_opt;

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kTokenLifetimeMs = 30 * kDayMs;
constexpr int64_t kCodeLifetimeMs = 10 * 60 * 1000;
constexpr int64_t kCodeIntervalMs = 60 * 1000;
constexpr int kCodeAttempts = 5;
constexpr int kLoginFailures = 5;
constexpr int64_t kLoginWindowMs = 15 * 60 * 1000;
constexpr int kMaxChildren = 20;

const char kLearnEndpoint[] = "characters/learn";
const char kCompleteEndpoint[] = "daily-plans/complete";
const char kGameEndpoint[] = "games/record";
const char kBookEndpoint[] = "books/read";

// ---------------------------------------------------------------- envelope

void writeEnvelope(Response &res, int status, const QJsonValue &data, const char *code, const QString &error) {
    QJsonObject o;
    o.insert(QStringLiteral("success"), status >= 200 && status < 300);
    o.insert(QStringLiteral("code"), code ? QJsonValue(QString::fromLatin1(code)) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("error"), error.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(error));
    o.insert(QStringLiteral("data"), data);
    res.status = status;
    res.set_content(compactJson(o).toStdString(), "application/json; charset=utf-8");
}

void ok(Response &res, const QJsonValue &data) { writeEnvelope(res, 200, data, nullptr, QString()); }

void fail(Response &res, int status, const std::string &code, const QString &message) {
    writeEnvelope(res, status, QJsonValue(QJsonValue::Null), code.c_str(), message);
}

QString messageForStatus(int status) {
    switch (status) {
    case 400: return QStringLiteral("请求格式不正确");
    case 401: return QStringLiteral("登录已失效，请重新登录");
    case 403: return QStringLiteral("无权访问");
    case 404: return QStringLiteral("请求的内容不存在");
    case 405: return QStringLiteral("不支持该请求方法");
    case 413: return QStringLiteral("请求内容过大");
    case 414: return QStringLiteral("请求地址过长");
    case 429: return QStringLiteral("请求过于频繁，请稍后再试");
    case 503: return QStringLiteral("服务器繁忙，请稍后重试");
    default: return status >= 500 ? QStringLiteral("服务器内部错误，请稍后重试") : QStringLiteral("请求失败");
    }
}

std::string codeForStatus(int status) {
    switch (status) {
    case 401: return "UNAUTHORIZED";
    case 403: return "FORBIDDEN";
    case 404: return "NOT_FOUND";
    case 405: return "METHOD_NOT_ALLOWED";
    case 429: return "RATE_LIMITED";
    default: return status >= 500 ? "INTERNAL_ERROR" : "VALIDATION_FAILED";
    }
}

// ---------------------------------------------------------------- request helpers

struct Caller {
    int64_t accountId = 0;
};

Caller authenticate(const Request &req) {
    const std::string header = req.get_header_value("Authorization");
    static const std::string prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0 || header.size() > 200)
        throw ApiError(401, "UNAUTHORIZED", QStringLiteral("请先登录"));
    const std::string hash = sha256(header.substr(prefix.size()));
    Db &d = db();
    int64_t account = 0, expires = 0;
    {
        Stmt s = d.prepare("SELECT account_id, expires_at FROM tokens WHERE hash = ?");
        s.bind(1, std::string_view(hash));
        if (s.step()) {
            account = s.i64(0);
            expires = s.i64(1);
        }
    }
    const int64_t now = nowMs();
    if (account == 0 || expires <= now) throw ApiError(401, "UNAUTHORIZED", QStringLiteral("登录已失效，请重新登录"));
    // Sliding lifetime: a token in use keeps working; refreshed at most about once a day.
    if (expires - now < kTokenLifetimeMs - kDayMs) {
        Stmt s = d.prepare("UPDATE tokens SET expires_at = ? WHERE hash = ?");
        s.bind(1, now + kTokenLifetimeMs).bind(2, std::string_view(hash)).run();
    }
    return {account};
}

std::optional<int64_t> queryInt(const Request &req, const char *key) {
    if (!req.has_param(key)) return std::nullopt;
    const auto v = parseDecimal(req.get_param_value(key));
    if (!v) badRequest(QStringLiteral("参数 %1 必须是整数").arg(QLatin1String(key)));
    return v;
}

void checkUser(const Caller &c, std::optional<int64_t> userId) {
    if (userId && *userId != c.accountId) forbidden();
}

void requireOwnChild(const Caller &c, int64_t childId) {
    Stmt s = db().prepare("SELECT account_id FROM children WHERE id = ?");
    s.bind(1, childId);
    if (!s.step() || s.i64(0) != c.accountId) forbidden();
}

// The child of a child-scoped read: the query "childId", which must be the caller's.
int64_t childFromQuery(const Request &req, const Caller &c) {
    const auto child = queryInt(req, "childId");
    if (!child) badRequest(QStringLiteral("请先选择孩子"));
    requireOwnChild(c, *child);
    return *child;
}

QString eventIdOf(const Body &b) {
    const QString id = b.requireText("eventId");
    if (id.trimmed().isEmpty() || id.size() > 200) unprocessable(QStringLiteral("事件ID无效"));
    return id;
}

int64_t occurredAtOf(const Body &b) {
    const auto t = parseIsoUtc(b.requireText("occurredAt"));
    if (!t) unprocessable(QStringLiteral("occurredAt 不是有效的时间"));
    return std::min(*t, nowMs());  // a clock ahead of the server counts as now
}

// ---------------------------------------------------------------- rate limits (in memory)

class RateLimiter {
public:
    bool blocked(const std::string &key, int limit, int64_t windowMs) {
        std::lock_guard lock(mu_);
        auto &q = hits_[key];
        const int64_t now = nowMs();
        while (!q.empty() && q.front() <= now - windowMs) q.pop_front();
        return static_cast<int>(q.size()) >= limit;
    }
    void hit(const std::string &key) {
        std::lock_guard lock(mu_);
        hits_[key].push_back(nowMs());
    }
    void clear(const std::string &key) {
        std::lock_guard lock(mu_);
        hits_.erase(key);
    }

private:
    std::mutex mu_;
    std::unordered_map<std::string, std::deque<int64_t>> hits_;
};

RateLimiter g_loginFailures;

// ---------------------------------------------------------------- accounts

bool validEmail(const QString &e) {
    thread_local const QRegularExpression re(QStringLiteral(R"(^[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,}$)"));
    return e.size() <= 254 && re.match(e).hasMatch();
}

QString normalEmail(const QString &raw) { return raw.trimmed().toLower(); }

void checkPassword(const QString &pw) {
    if (pw.size() < 8) unprocessable(QStringLiteral("密码至少需要8位"));
    if (pw.size() > 128) unprocessable(QStringLiteral("密码不能超过128位"));
}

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
    const std::string key = toStd(user);
    if (g_loginFailures.blocked(key, kLoginFailures, kLoginWindowMs))
        throw ApiError(429, "RATE_LIMITED", QStringLiteral("登录失败次数过多，请15分钟后再试"));
    Db &d = db();
    int64_t account = 0;
    std::string salt, hash;
    int iterations = g_opt.passwordIterations;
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
    if (account == 0 || !constantTimeEqual(computed, hash)) {
        g_loginFailures.hit(key);
        throw ApiError(400, "VALIDATION_FAILED", QStringLiteral("账号或密码错误"));
    }
    g_loginFailures.clear(key);
    ok(res, issueToken(d, account));
}

void sendCode(const Request &req, Response &res) {
    const Body b(req.body);
    const QString email = normalEmail(b.requireText("email"));
    if (!validEmail(email)) unprocessable(QStringLiteral("邮箱格式不正确"));
    Db &d = db();
    const int64_t now = nowMs();
    const std::string code = [] {
        const std::string r = randomBytes(8);
        uint64_t v = 0;
        for (unsigned char c : r) v = (v << 8) | c;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%06u", static_cast<unsigned>(v % 1000000));
        return std::string(buf);
    }();
    {
        Transaction tx(d);
        {
            Stmt s = d.prepare("SELECT 1 FROM accounts WHERE email = ?");
            s.bind(1, email);
            if (s.step()) throw ApiError(409, "EMAIL_TAKEN", QStringLiteral("该邮箱已注册，请直接登录"));
        }
        {
            Stmt s = d.prepare("SELECT sent_at FROM email_codes WHERE email = ?");
            s.bind(1, email);
            if (s.step() && now - s.i64(0) < kCodeIntervalMs)
                throw ApiError(429, "RATE_LIMITED", QStringLiteral("验证码发送过于频繁，请60秒后再试"));
        }
        Stmt s = d.prepare("INSERT OR REPLACE INTO email_codes(email, code_hash, sent_at, expires_at, attempts) VALUES(?, ?, ?, ?, 0)");
        s.bind(1, email).bind(2, std::string_view(sha256(toStd(email) + ":" + code))).bind(3, now).bind(4, now + kCodeLifetimeMs).run();
        tx.commit();
    }
    const QString c = QString::fromStdString(code);
    g_opt.mailer->send({email, QStringLiteral("明途识字注册验证码"),
                        QStringLiteral("您的验证码是 %1，10分钟内有效。").arg(c), c});
    ok(res, QJsonValue(QJsonValue::Null));
}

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
    const std::string hash = pbkdf2(toStd(password), salt, g_opt.passwordIterations);
    Db &d = db();
    Transaction tx(d);
    {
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
    const bool usable = !stored.empty() && expires > nowMs() && attempts < kCodeAttempts;
    if (!usable || !constantTimeEqual(stored, sha256(toStd(email) + ":" + toStd(code)))) {
        if (!stored.empty()) {
            Stmt s = d.prepare("UPDATE email_codes SET attempts = attempts + 1 WHERE email = ?");
            s.bind(1, email).run();
            tx.commit();
        }
        throw ApiError(400, "VALIDATION_FAILED", QStringLiteral("验证码错误或已过期"));
    }
    {
        Stmt s = d.prepare("DELETE FROM email_codes WHERE email = ?");
        s.bind(1, email).run();
    }
    {
        Stmt s = d.prepare("INSERT INTO accounts(email, nickname, pw_salt, pw_hash, pw_iterations, created_at) VALUES(?, ?, ?, ?, ?, ?)");
        s.bind(1, email).bind(2, nickname).bind(3, std::string_view(salt)).bind(4, std::string_view(hash)).bind(5, g_opt.passwordIterations).bind(6, nowMs()).run();
    }
    const int64_t account = d.lastInsertId();
    QJsonObject data = issueToken(d, account);
    tx.commit();
    logLine("account " + std::to_string(account) + " registered");
    ok(res, data);
}

// ---------------------------------------------------------------- children

QJsonObject childJson(int64_t id, const QString &name) {
    return {{QStringLiteral("id"), static_cast<double>(id)}, {QStringLiteral("name"), name}};
}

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
    Transaction tx(d);
    {
        Stmt s = d.prepare("SELECT COUNT(*) FROM children WHERE account_id = ?");
        s.bind(1, c.accountId);
        if (s.step() && s.i64(0) >= kMaxChildren) unprocessable(QStringLiteral("每个账号最多添加20个孩子"));
    }
    Stmt s = d.prepare("INSERT INTO children(account_id, name, created_at) VALUES(?, ?, ?)");
    s.bind(1, c.accountId).bind(2, name).bind(3, nowMs()).run();
    const int64_t id = d.lastInsertId();
    tx.commit();
    ok(res, childJson(id, name));
}

// ---------------------------------------------------------------- learning progress

struct Progress {
    double ef = 2.5;
    int repetitions = 0;
    int interval = 0;
    std::optional<int64_t> nextReview, firstLearned;
    int correct = 0, wrong = 0;
    QString lastResult;
    bool learned() const { return firstLearned.has_value(); }
    bool due(int64_t now) const { return learned() && nextReview && *nextReview <= now; }
};

using ProgressMap = std::unordered_map<int, Progress>;

Progress readProgressRow(Stmt &s, int first) {
    Progress p;
    p.ef = s.f64(first);
    p.repetitions = static_cast<int>(s.i64(first + 1));
    p.interval = static_cast<int>(s.i64(first + 2));
    if (!s.isNull(first + 3)) p.nextReview = s.i64(first + 3);
    if (!s.isNull(first + 4)) p.firstLearned = s.i64(first + 4);
    p.correct = static_cast<int>(s.i64(first + 5));
    p.wrong = static_cast<int>(s.i64(first + 6));
    p.lastResult = s.text(first + 7);
    return p;
}

ProgressMap loadProgress(int64_t child) {
    ProgressMap m;
    Stmt s = db().prepare(
        "SELECT char_id, ef, repetitions, interval_days, next_review, first_learned_at, correct_count, wrong_count, last_result "
        "FROM progress WHERE child_id = ?");
    s.bind(1, child);
    while (s.step()) m.emplace(static_cast<int>(s.i64(0)), readProgressRow(s, 1));
    return m;
}

std::optional<Progress> loadOneProgress(int64_t child, int charId) {
    Stmt s = db().prepare(
        "SELECT ef, repetitions, interval_days, next_review, first_learned_at, correct_count, wrong_count, last_result "
        "FROM progress WHERE child_id = ? AND char_id = ?");
    s.bind(1, child).bind(2, charId);
    if (!s.step()) return std::nullopt;
    return readProgressRow(s, 0);
}

void saveProgress(int64_t child, int charId, const Progress &p) {
    Stmt s = db().prepare(
        "INSERT OR REPLACE INTO progress(child_id, char_id, ef, repetitions, interval_days, next_review, first_learned_at, "
        "correct_count, wrong_count, last_result) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, child).bind(2, charId).bind(3, p.ef).bind(4, p.repetitions).bind(5, p.interval);
    if (p.nextReview) s.bind(6, *p.nextReview); else s.bindNull(6);
    if (p.firstLearned) s.bind(7, *p.firstLearned); else s.bindNull(7);
    s.bind(8, p.correct).bind(9, p.wrong).bind(10, p.lastResult);
    s.run();
}

// One answer in the SM-2 scheme: quality 0-5, 3 and above counts as recalled.
void applyAnswer(Progress &p, bool correct, int quality, int64_t at) {
    const int q = std::clamp(quality, 0, 5);
    if (correct) {
        p.interval = p.repetitions == 0 ? 1 : p.repetitions == 1 ? 6 : static_cast<int>(std::lround(p.interval * p.ef));
        p.repetitions += 1;
        p.correct += 1;
        if (!p.firstLearned) p.firstLearned = at;
    } else {
        p.repetitions = 0;
        p.interval = 1;
        p.wrong += 1;
    }
    p.ef = std::max(1.3, p.ef + (0.1 - (5 - q) * (0.08 + (5 - q) * 0.02)));
    p.nextReview = at + static_cast<int64_t>(p.interval) * kDayMs;
    p.lastResult = correct ? QStringLiteral("correct") : QStringLiteral("wrong");
}

QString charState(const ProgressMap &m, int id, int64_t now) {
    const auto it = m.find(id);
    if (it == m.end() || !it->second.learned()) return QStringLiteral("pending");
    return it->second.due(now) ? QStringLiteral("review") : QStringLiteral("learned");
}

bool isLearned(const ProgressMap &m, int id) {
    const auto it = m.find(id);
    return it != m.end() && it->second.learned();
}

bool lessonCompleted(const ProgressMap &m, const LessonInfo &l) {
    return std::all_of(l.ids.begin(), l.ids.end(), [&](int id) { return isLearned(m, id); });
}

// Index of the first lesson not completed, or -1 when the whole curriculum is done.
int firstOpenLesson(const ProgressMap &m) {
    const auto &ls = content().lessons();
    for (size_t i = 0; i < ls.size(); ++i)
        if (!lessonCompleted(m, ls[i])) return static_cast<int>(i);
    return -1;
}

QJsonObject lessonRef(const LessonInfo &l) {
    return {{QStringLiteral("volume"), l.volume}, {QStringLiteral("unit"), l.unit}, {QStringLiteral("lesson"), l.lesson}};
}

QJsonValue firstPending(const ProgressMap &m, const LessonInfo &l) {
    for (int id : l.ids)
        if (!isLearned(m, id)) return id;
    return QJsonValue(QJsonValue::Null);
}

// ---------------------------------------------------------------- curriculum and characters

void curriculumVolume(const Request &req, Response &res) {
    const Caller c = authenticate(req);
    checkUser(c, queryInt(req, "userId"));
    const int64_t child = childFromQuery(req, c);
    const auto volume = queryInt(req, "volume");
    if (!volume) badRequest(QStringLiteral("缺少参数 volume"));
    if (*volume < 1 || *volume > Content::kVolumes) notFound(QStringLiteral("没有这一册课程"));
    const Content &ct = content();
    const ProgressMap m = loadProgress(child);
    const int64_t now = nowMs();
    const auto &ls = ct.lessons();
    const int open = firstOpenLesson(m);

    QJsonObject out;
    out.insert(QStringLiteral("curriculumVersion"), ct.curriculumVersion());
    out.insert(QStringLiteral("contentVersion"), ct.contentVersion());
    out.insert(QStringLiteral("childId"), static_cast<double>(child));
    out.insert(QStringLiteral("volume"), static_cast<int>(*volume));
    QJsonArray units;
    QJsonValue volumeNext(QJsonValue::Null);
    for (int u = 1; u <= Content::kUnits; ++u) {
        QJsonArray lessons;
        for (int l = 1; l <= Content::kLessons; ++l) {
            const int idx = Content::lessonIndex(static_cast<int>(*volume), u, l);
            const LessonInfo &li = ls[static_cast<size_t>(idx)];
            const bool completed = lessonCompleted(m, li);
            const bool locked = idx > 0 && !lessonCompleted(m, ls[static_cast<size_t>(idx - 1)]);
            int learned = 0, dueCount = 0;
            QJsonArray chars;
            for (int id : li.ids) {
                const CharInfo *ci = ct.byId(id);
                const QString state = charState(m, id, now);
                learned += state != QLatin1String("pending");
                dueCount += state == QLatin1String("review");
                chars.append(QJsonObject{{QStringLiteral("id"), id},
                                         {QStringLiteral("char"), ci->ch},
                                         {QStringLiteral("pinyin"), ci->pinyin},
                                         {QStringLiteral("curriculumOrder"), ci->order},
                                         {QStringLiteral("state"), state}});
            }
            if (!completed && volumeNext.isNull()) volumeNext = lessonRef(li);
            QJsonObject lesson = lessonRef(li);
            lesson.insert(QStringLiteral("title"), li.title);
            lesson.insert(QStringLiteral("chars"), chars);
            lesson.insert(QStringLiteral("completed"), completed);
            lesson.insert(QStringLiteral("locked"), locked);
            lesson.insert(QStringLiteral("learnedCount"), learned);
            lesson.insert(QStringLiteral("reviewDueCount"), dueCount);
            lesson.insert(QStringLiteral("nextCharId"), !locked && !completed ? firstPending(m, li) : QJsonValue(QJsonValue::Null));
            lessons.append(lesson);
        }
        units.append(QJsonObject{{QStringLiteral("unit"), u}, {QStringLiteral("lessons"), lessons}});
    }
    out.insert(QStringLiteral("units"), units);
    if (open >= 0) {
        out.insert(QStringLiteral("globalNextLesson"), lessonRef(ls[static_cast<size_t>(open)]));
        out.insert(QStringLiteral("globalNextCharId"), firstPending(m, ls[static_cast<size_t>(open)]));
    } else {
        out.insert(QStringLiteral("globalNextLesson"), QJsonValue(QJsonValue::Null));
        out.insert(QStringLiteral("globalNextCharId"), QJsonValue(QJsonValue::Null));
    }
    out.insert(QStringLiteral("volumeNextLesson"), volumeNext);
    ok(res, out);
}

void characterById(const Request &req, Response &res, const std::smatch &m) {
    authenticate(req);
    const auto id = parseDecimal(m[1].str());
    const CharInfo *c = id ? content().byId(*id) : nullptr;
    if (!c) notFound(QStringLiteral("没有找到这个汉字"));
    ok(res, c->record);
}

void characterByText(const Request &req, Response &res, const std::smatch &m) {
    authenticate(req);
    // httplib has already percent-decoded the path.
    const CharInfo *c = content().byChar(fromStd(m[1].str()));
    if (!c) notFound(QStringLiteral("没有找到这个汉字"));
    ok(res, c->record);
}

int limitOf(const Request &req, int def, int cap) {
    const auto l = queryInt(req, "limit");
    if (!l) return def;
    return static_cast<int>(std::clamp<int64_t>(*l, 0, cap));
}

void learnedList(const Request &req, Response &res) {
    const Caller c = authenticate(req);
    checkUser(c, queryInt(req, "userId"));
    const int64_t child = childFromQuery(req, c);
    const int limit = limitOf(req, 1500, 1500);
    QJsonArray list;
    Stmt s = db().prepare(
        "SELECT char_id, correct_count, wrong_count, first_learned_at, next_review FROM progress "
        "WHERE child_id = ? AND first_learned_at IS NOT NULL ORDER BY first_learned_at, char_id LIMIT ?");
    s.bind(1, child).bind(2, limit);
    while (s.step()) {
        const CharInfo *ci = content().byId(s.i64(0));
        if (!ci) continue;
        QJsonObject o = ci->record;
        o.insert(QStringLiteral("correctCount"), static_cast<double>(s.i64(1)));
        o.insert(QStringLiteral("wrongCount"), static_cast<double>(s.i64(2)));
        o.insert(QStringLiteral("learnedAt"), isoUtc(s.i64(3)));
        if (!s.isNull(4)) o.insert(QStringLiteral("nextReview"), isoUtc(s.i64(4)));
        list.append(o);
    }
    ok(res, QJsonObject{{QStringLiteral("list"), list}});
}

void reviewList(const Request &req, Response &res) {
    const Caller c = authenticate(req);
    checkUser(c, queryInt(req, "userId"));
    const int64_t child = childFromQuery(req, c);
    const int limit = limitOf(req, 2, 50);
    QJsonArray list;
    Stmt s = db().prepare(
        "SELECT char_id FROM progress WHERE child_id = ? AND first_learned_at IS NOT NULL AND next_review <= ? "
        "ORDER BY next_review, char_id LIMIT ?");
    s.bind(1, child).bind(2, nowMs()).bind(3, limit);
    while (s.step())
        if (const CharInfo *ci = content().byId(s.i64(0))) list.append(ci->record);
    ok(res, list);
}

// ---------------------------------------------------------------- daily plans

struct Plan {
    QJsonObject json;
    int64_t childId = 0;
    QString day;
    int version() const { return json.value(QStringLiteral("version")).toInt(); }
    QString planId() const { return json.value(QStringLiteral("planId")).toString(); }
};

QList<int> intList(const QJsonValue &v) {
    QList<int> out;
    for (const auto &x : v.toArray()) out << x.toInt();
    return out;
}

QJsonArray toArray(const QList<int> &ids) {
    QJsonArray a;
    for (int id : ids) a.append(id);
    return a;
}

std::optional<Plan> loadPlanById(const QString &planId) {
    Stmt s = db().prepare("SELECT child_id, day, json FROM plans WHERE plan_id = ?");
    s.bind(1, planId);
    if (!s.step()) return std::nullopt;
    Plan p;
    p.childId = s.i64(0);
    p.day = s.text(1);
    p.json = QJsonDocument::fromJson(s.text(2).toUtf8()).object();
    return p;
}

std::optional<Plan> loadPlanByDay(int64_t child, const QString &day) {
    Stmt s = db().prepare("SELECT json FROM plans WHERE child_id = ? AND day = ?");
    s.bind(1, child).bind(2, day);
    if (!s.step()) return std::nullopt;
    Plan p;
    p.childId = child;
    p.day = day;
    p.json = QJsonDocument::fromJson(s.text(0).toUtf8()).object();
    return p;
}

// Stores the plan with its version raised by one.
void savePlanRaised(Plan &p) {
    p.json.insert(QStringLiteral("version"), p.version() + 1);
    Stmt s = db().prepare("UPDATE plans SET version = ?, json = ? WHERE plan_id = ?");
    s.bind(1, p.version()).bind(2, QString::fromUtf8(compactJson(p.json))).bind(3, p.planId()).run();
}

QJsonObject findTask(const Plan &p, const QString &taskId) {
    for (const auto &t : p.json.value(QStringLiteral("tasks")).toArray())
        if (t.toObject().value(QStringLiteral("taskId")).toString() == taskId) return t.toObject();
    return {};
}

// Marks tasks whose characters are all done as completed.
void refreshCompletedTasks(Plan &p) {
    const QList<int> news = intList(p.json.value(QStringLiteral("completedNewCharIds")));
    const QList<int> reviews = intList(p.json.value(QStringLiteral("completedReviewCharIds")));
    QJsonArray done = p.json.value(QStringLiteral("completedTaskIds")).toArray();
    for (const auto &tv : p.json.value(QStringLiteral("tasks")).toArray()) {
        const QJsonObject t = tv.toObject();
        const QList<int> ids = intList(t.value(QStringLiteral("charIds")));
        const QList<int> &have = t.value(QStringLiteral("type")).toString() == QLatin1String("learn") ? news : reviews;
        const bool complete = !ids.isEmpty() && std::all_of(ids.begin(), ids.end(), [&](int id) { return have.contains(id); });
        const QString taskId = t.value(QStringLiteral("taskId")).toString();
        if (complete && !done.contains(taskId)) done.append(taskId);
    }
    p.json.insert(QStringLiteral("completedTaskIds"), done);
}

QJsonObject progressEntry(int id, const ProgressMap &m) {
    QJsonObject e{{QStringLiteral("charId"), id},
                  {QStringLiteral("todayCorrectCount"), 0},
                  {QStringLiteral("todayWrongCount"), 0},
                  {QStringLiteral("lastResult"), QJsonValue(QJsonValue::Null)},
                  {QStringLiteral("nextReview"), QJsonValue(QJsonValue::Null)}};
    const auto it = m.find(id);
    if (it != m.end() && it->second.nextReview) e.insert(QStringLiteral("nextReview"), isoUtc(*it->second.nextReview));
    return e;
}

Plan createPlan(int64_t child, const QString &day, int64_t now) {
    const Content &ct = content();
    const ProgressMap m = loadProgress(child);
    const int open = firstOpenLesson(m);
    const LessonInfo &course = ct.lessons()[static_cast<size_t>(open >= 0 ? open : Content::kLessonCount - 1)];
    QList<int> learnIds(course.ids.begin(), course.ids.end());
    QList<int> completedNew;
    for (int id : learnIds)
        if (isLearned(m, id)) completedNew << id;

    // Review: up to 5 due characters, oldest first; one due character is padded with a recent one.
    std::vector<std::pair<int64_t, int>> due, recent;
    for (const auto &[id, p] : m) {
        if (learnIds.contains(id) || !p.learned()) continue;
        if (p.due(now)) due.emplace_back(*p.nextReview, id);
        else recent.emplace_back(-*p.firstLearned, id);
    }
    std::sort(due.begin(), due.end());
    std::sort(recent.begin(), recent.end());
    QList<int> reviewIds;
    for (size_t i = 0; i < due.size() && i < 5; ++i) reviewIds << due[i].second;
    if (reviewIds.size() == 1 && !recent.empty()) reviewIds << recent.front().second;

    QJsonArray tasks;
    tasks.append(QJsonObject{{QStringLiteral("taskId"), QStringLiteral("learn")},
                             {QStringLiteral("type"), QStringLiteral("learn")},
                             {QStringLiteral("title"), QStringLiteral("学新字")},
                             {QStringLiteral("charIds"), toArray(learnIds)}});
    if (reviewIds.size() >= 2)
        tasks.append(QJsonObject{{QStringLiteral("taskId"), QStringLiteral("review")},
                                 {QStringLiteral("type"), QStringLiteral("review")},
                                 {QStringLiteral("title"), QStringLiteral("复习")},
                                 {QStringLiteral("charIds"), toArray(reviewIds)}});
    QJsonArray progress;
    for (int id : learnIds) progress.append(progressEntry(id, m));

    Plan p;
    p.childId = child;
    p.day = day;
    p.json = QJsonObject{
        {QStringLiteral("planId"), QStringLiteral("plan-%1-%2").arg(child).arg(compactDay(day))},
        {QStringLiteral("childId"), static_cast<double>(child)},
        {QStringLiteral("date"), day},
        {QStringLiteral("version"), 1},
        {QStringLiteral("curriculumVersion"), ct.curriculumVersion()},
        {QStringLiteral("contentVersion"), ct.contentVersion()},
        {QStringLiteral("course"), QJsonObject{{QStringLiteral("order"), course.order()},
                                               {QStringLiteral("volume"), course.volume},
                                               {QStringLiteral("unit"), course.unit},
                                               {QStringLiteral("lesson"), course.lesson},
                                               {QStringLiteral("title"), course.title}}},
        {QStringLiteral("tasks"), tasks},
        {QStringLiteral("completedTaskIds"), QJsonArray()},
        {QStringLiteral("completedNewCharIds"), toArray(completedNew)},
        {QStringLiteral("completedReviewCharIds"), QJsonArray()},
        {QStringLiteral("characterProgress"), progress},
    };
    refreshCompletedTasks(p);
    Stmt s = db().prepare("INSERT INTO plans(plan_id, child_id, day, version, json) VALUES(?, ?, ?, 1, ?)");
    s.bind(1, p.planId()).bind(2, child).bind(3, day).bind(4, QString::fromUtf8(compactJson(p.json))).run();
    return p;
}

// Today's plan of the child, created on first demand. The read needs no write lock.
Plan currentPlan(int64_t child) {
    const int64_t now = nowMs();
    const QString day = dayOf(now);
    if (auto p = loadPlanByDay(child, day)) return *p;
    Db &d = db();
    Transaction tx(d);
    if (auto p = loadPlanByDay(child, day)) return *p;  // another request made it meanwhile
    Plan p = createPlan(child, day, now);
    tx.commit();
    return p;
}

void getCurrentPlan(const Request &req, Response &res) {
    const Caller c = authenticate(req);
    checkUser(c, queryInt(req, "userId"));
    const int64_t child = childFromQuery(req, c);
    ok(res, currentPlan(child).json);
}

// ---------------------------------------------------------------- record endpoints

// The stored outcome of an applied record, or nullopt when (endpoint, child, eventId) is new.
std::optional<QJsonObject> appliedEvent(const char *endpoint, int64_t child, const QString &eventId) {
    Stmt s = db().prepare("SELECT result FROM applied_events WHERE endpoint = ? AND child_id = ? AND event_id = ?");
    s.bind(1, QString::fromLatin1(endpoint)).bind(2, child).bind(3, eventId);
    if (!s.step()) return std::nullopt;
    return QJsonDocument::fromJson(s.text(0).toUtf8()).object();
}

void registerEvent(const char *endpoint, int64_t child, const QString &eventId, const QJsonObject &result) {
    Stmt s = db().prepare("INSERT INTO applied_events(endpoint, child_id, event_id, result, applied_at) VALUES(?, ?, ?, ?, ?)");
    s.bind(1, QString::fromLatin1(endpoint)).bind(2, child).bind(3, eventId).bind(4, QString::fromUtf8(compactJson(result))).bind(5, nowMs()).run();
}

// Common head of a record: token, "userId" and "childId" of the caller.
struct RecordHead {
    Caller caller;
    int64_t child = 0;
    QString eventId;
};

RecordHead recordHead(const Request &req, const Body &b) {
    RecordHead h;
    h.caller = authenticate(req);
    h.eventId = eventIdOf(b);
    const int64_t user = b.requireInt("userId", 0, INT64_MAX);
    h.child = b.requireInt("childId", 0, INT64_MAX);
    checkUser(h.caller, user);
    requireOwnChild(h.caller, h.child);
    return h;
}

QJsonObject learnReply(const QJsonObject &stored, const std::optional<Plan> &plan) {
    QJsonObject data{{QStringLiteral("earnedStars"), stored.value(QStringLiteral("earnedStars"))},
                     {QStringLiteral("nextReview"), stored.value(QStringLiteral("nextReview"))}};
    if (plan) data.insert(QStringLiteral("dailyPlan"), plan->json);
    return data;
}

// Notes an answer of a first learning on a plan: a correct one completes the character; both update its progress entry.
void notePlanAnswer(Plan &p, int charId, bool correct, const Progress &prog) {
    QList<int> news = intList(p.json.value(QStringLiteral("completedNewCharIds")));
    if (correct && !news.contains(charId)) {
        news << charId;
        p.json.insert(QStringLiteral("completedNewCharIds"), toArray(news));
    }
    QJsonArray progress = p.json.value(QStringLiteral("characterProgress")).toArray();
    for (qsizetype i = 0; i < progress.size(); ++i) {
        QJsonObject e = progress[i].toObject();
        if (e.value(QStringLiteral("charId")).toInt() != charId) continue;
        const QString key = correct ? QStringLiteral("todayCorrectCount") : QStringLiteral("todayWrongCount");
        e.insert(key, e.value(key).toInt() + 1);
        e.insert(QStringLiteral("lastResult"), prog.lastResult);
        if (prog.nextReview) e.insert(QStringLiteral("nextReview"), isoUtc(*prog.nextReview));
        progress[i] = e;
    }
    p.json.insert(QStringLiteral("characterProgress"), progress);
    refreshCompletedTasks(p);
}

void recordLearning(const Request &req, Response &res) {
    const Body b(req.body);
    const RecordHead h = recordHead(req, b);
    const int64_t occurredAt = occurredAtOf(b);
    const int64_t duration = b.requireInt("durationSeconds", 0, 86400);
    const bool isReview = b.requireBool("isReview");
    const int64_t charId = b.requireInt("charId", INT64_MIN, INT64_MAX);
    const bool correct = b.requireBool("isCorrect");
    const int quality = static_cast<int>(b.requireInt("quality", 0, 5));
    QString planId, taskId, curriculumVersion, contentVersion;
    int64_t expectedVersion = 0;
    if (!isReview) {
        planId = b.requireText("planId");
        taskId = b.requireText("taskId");
        expectedVersion = b.requireInt("expectedPlanVersion", 1, INT64_MAX);
        curriculumVersion = b.requireText("curriculumVersion");
        contentVersion = b.requireText("contentVersion");
    }
    if (!content().byId(charId)) unprocessable(QStringLiteral("没有这个汉字"));
    const int cid = static_cast<int>(charId);

    Db &d = db();
    Transaction tx(d);
    if (const auto stored = appliedEvent(kLearnEndpoint, h.child, h.eventId)) {
        std::optional<Plan> plan;
        const QString storedPlan = stored->value(QStringLiteral("planId")).toString();
        if (!storedPlan.isEmpty()) plan = loadPlanById(storedPlan);
        tx.commit();
        ok(res, learnReply(*stored, plan));
        return;
    }
    std::optional<Plan> plan;
    if (!isReview) {
        plan = loadPlanById(planId);
        if (!plan || plan->childId != h.child) unprocessable(QStringLiteral("学习计划不存在"));
        if (plan->json.value(QStringLiteral("curriculumVersion")).toString() != curriculumVersion ||
            plan->json.value(QStringLiteral("contentVersion")).toString() != contentVersion)
            throw ApiError(409, "CURRICULUM_VERSION_MISMATCH", QStringLiteral("课程版本已更新，请重新打开课程"));
        if (expectedVersion > plan->version()) unprocessable(QStringLiteral("学习计划版本无效"));
        const QJsonObject task = findTask(*plan, taskId);
        if (task.value(QStringLiteral("type")).toString() != QLatin1String("learn") ||
            !intList(task.value(QStringLiteral("charIds"))).contains(cid))
            unprocessable(QStringLiteral("这个汉字不在今天的学习任务中"));
    }

    Progress prog = loadOneProgress(h.child, cid).value_or(Progress{});
    applyAnswer(prog, correct, quality, occurredAt);
    saveProgress(h.child, cid, prog);

    int stars = 0;
    if (plan) {
        const bool firstCorrect = correct && !intList(plan->json.value(QStringLiteral("completedNewCharIds"))).contains(cid);
        stars = firstCorrect ? 1 : 0;
        notePlanAnswer(*plan, cid, correct, prog);
        savePlanRaised(*plan);
        // A late record of a past plan also counts for today's plan when today teaches the same character.
        if (correct) {
            const QString today = dayOf(nowMs());
            if (plan->day != today) {
                if (auto todays = loadPlanByDay(h.child, today)) {
                    const QJsonObject learn = findTask(*todays, QStringLiteral("learn"));
                    if (intList(learn.value(QStringLiteral("charIds"))).contains(cid) &&
                        !intList(todays->json.value(QStringLiteral("completedNewCharIds"))).contains(cid)) {
                        notePlanAnswer(*todays, cid, true, prog);
                        savePlanRaised(*todays);
                    }
                }
            }
        }
    } else {
        stars = correct ? 1 : 0;
    }

    {
        Stmt s = d.prepare(
            "INSERT INTO learning_records(child_id, char_id, event_id, occurred_at, day, duration_seconds, is_review, is_correct, "
            "quality, plan_id, earned_stars) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, h.child).bind(2, cid).bind(3, h.eventId).bind(4, occurredAt).bind(5, dayOf(occurredAt)).bind(6, duration)
            .bind(7, isReview ? 1 : 0).bind(8, correct ? 1 : 0).bind(9, quality);
        if (plan) s.bind(10, planId); else s.bindNull(10);
        s.bind(11, stars).run();
    }
    QJsonObject stored{{QStringLiteral("earnedStars"), stars}, {QStringLiteral("nextReview"), isoUtc(*prog.nextReview)}};
    if (plan) stored.insert(QStringLiteral("planId"), planId);
    registerEvent(kLearnEndpoint, h.child, h.eventId, stored);
    tx.commit();
    ok(res, learnReply(stored, plan));
}

void completeTask(const Request &req, Response &res) {
    const Body b(req.body);
    const RecordHead h = recordHead(req, b);
    const QString planId = b.requireText("planId");
    const QString taskId = b.requireText("taskId");
    const int64_t version = b.requireInt("version", 1, INT64_MAX);
    const QJsonArray rawIds = b.requireArray("completedCharIds");
    QList<int> ids;
    for (const auto &v : rawIds) {
        const auto id = jsonInt(v);
        if (!id) badRequest(QStringLiteral("completedCharIds 必须是整数数组"));
        if (*id < 1 || *id > 1500) unprocessable(QStringLiteral("completedCharIds 含无效汉字ID"));
        if (!ids.contains(static_cast<int>(*id))) ids << static_cast<int>(*id);
    }
    if (ids.isEmpty()) unprocessable(QStringLiteral("completedCharIds 不能为空"));

    Db &d = db();
    Transaction tx(d);
    std::optional<Plan> plan = loadPlanById(planId);
    if (!plan || plan->childId != h.child) unprocessable(QStringLiteral("学习计划不存在"));
    if (appliedEvent(kCompleteEndpoint, h.child, h.eventId)) {
        tx.commit();
        ok(res, plan->json);
        return;
    }
    const QJsonObject task = findTask(*plan, taskId);
    if (task.isEmpty()) unprocessable(QStringLiteral("学习计划中没有这个任务"));
    const QList<int> taskIds = intList(task.value(QStringLiteral("charIds")));
    for (int id : ids)
        if (!taskIds.contains(id)) unprocessable(QStringLiteral("这个汉字不在该任务中"));
    if (version > plan->version()) unprocessable(QStringLiteral("学习计划版本无效"));
    const bool current = plan->day == dayOf(nowMs());
    if (version < plan->version() && current)
        throw ApiError(409, "DAILY_PLAN_VERSION_AHEAD", QStringLiteral("今日计划已更新，正在同步最新版本"));

    const QString key = task.value(QStringLiteral("type")).toString() == QLatin1String("learn")
                            ? QStringLiteral("completedNewCharIds") : QStringLiteral("completedReviewCharIds");
    QList<int> done = intList(plan->json.value(key));
    const qsizetype before = done.size();
    for (int id : ids)
        if (!done.contains(id)) done << id;
    if (done.size() != before) {
        plan->json.insert(key, toArray(done));
        refreshCompletedTasks(*plan);
        savePlanRaised(*plan);
    }
    registerEvent(kCompleteEndpoint, h.child, h.eventId, QJsonObject{{QStringLiteral("planId"), planId}});
    tx.commit();
    ok(res, plan->json);
}

void recordGame(const Request &req, Response &res) {
    const Body b(req.body);
    const RecordHead h = recordHead(req, b);
    const int64_t occurredAt = occurredAtOf(b);
    const QString gameId = b.requireText("gameId").trimmed();
    if (gameId.isEmpty() || gameId.size() > 64) unprocessable(QStringLiteral("游戏ID无效"));
    const int64_t score = b.requireInt("score", 0, 1000000);
    const int64_t correct = b.requireInt("correct", 0, 1000000);
    const int64_t total = b.requireInt("total", 0, 1000000);
    const int64_t duration = b.requireInt("duration", 0, 86400);
    Db &d = db();
    Transaction tx(d);
    if (!appliedEvent(kGameEndpoint, h.child, h.eventId)) {
        Stmt s = d.prepare(
            "INSERT INTO game_records(child_id, event_id, occurred_at, day, game_id, score, correct, total, duration) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, h.child).bind(2, h.eventId).bind(3, occurredAt).bind(4, dayOf(occurredAt)).bind(5, gameId).bind(6, score)
            .bind(7, correct).bind(8, total).bind(9, duration).run();
        registerEvent(kGameEndpoint, h.child, h.eventId, {});
    }
    tx.commit();
    ok(res, QJsonValue(QJsonValue::Null));
}

void recordBook(const Request &req, Response &res) {
    const Body b(req.body);
    const RecordHead h = recordHead(req, b);
    const int64_t occurredAt = occurredAtOf(b);
    const QString bookId = b.requireText("bookId").trimmed();
    if (bookId.isEmpty() || bookId.size() > 64) unprocessable(QStringLiteral("绘本ID无效"));
    const bool completed = b.requireBool("completed");
    Db &d = db();
    Transaction tx(d);
    if (!appliedEvent(kBookEndpoint, h.child, h.eventId)) {
        Stmt s = d.prepare("INSERT INTO book_records(child_id, event_id, occurred_at, day, book_id, completed) VALUES(?, ?, ?, ?, ?, ?)");
        s.bind(1, h.child).bind(2, h.eventId).bind(3, occurredAt).bind(4, dayOf(occurredAt)).bind(5, bookId).bind(6, completed ? 1 : 0).run();
        registerEvent(kBookEndpoint, h.child, h.eventId, {});
    }
    tx.commit();
    ok(res, QJsonValue(QJsonValue::Null));
}

// ---------------------------------------------------------------- voices

void serveVoice(const Request &, Response &res, const std::smatch &m) {
    const std::string kind = m[1].str();
    const auto id = parseDecimal(m[2].str());
    const int word = m[3].matched ? static_cast<int>(parseDecimal(m[3].str()).value_or(99)) : -1;
    if (!id || (kind == "word") != (word >= 0)) notFound(QStringLiteral("没有这个音频"));
    const auto file = g_opt.voices->file(kind, static_cast<int>(*id), word);
    if (!file) notFound(QStringLiteral("没有这个音频"));
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    res.set_header("Cache-Control", "public, max-age=86400");
    res.set_content(buf.str(), "audio/mpeg");
}

void sendAsset(Response &res, const AssetFile &f) {
    res.set_header("Cache-Control", "public, max-age=86400");
    if (f.bytes) {
        res.set_content(*f.bytes, f.contentType);
        return;
    }
    std::ifstream in(f.path, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    res.set_content(buf.str(), f.contentType);
}

// ---------------------------------------------------------------- routing

using Plain = std::function<void(const Request &, Response &)>;
using WithMatch = std::function<void(const Request &, Response &, const std::smatch &)>;

struct Route {
    std::string method;
    std::regex pattern;
    WithMatch handler;
};

std::vector<Route> &routes() {
    static std::vector<Route> r;
    return r;
}

void add(const char *method, const char *pattern, WithMatch h) { routes().push_back({method, std::regex(pattern), std::move(h)}); }
void add(const char *method, const char *pattern, Plain h) {
    add(method, pattern, WithMatch([h = std::move(h)](const Request &q, Response &s, const std::smatch &) { h(q, s); }));
}

void dispatch(const Request &req, Response &res) {
    const std::string method = req.method == "HEAD" ? "GET" : req.method;
    bool pathKnown = false;
    for (const Route &r : routes()) {
        std::smatch m;
        if (!std::regex_match(req.path, m, r.pattern)) continue;
        if (r.method != method) {
            pathKnown = true;
            continue;
        }
        try {
            r.handler(req, res, m);
        } catch (const ApiError &e) {
            fail(res, e.status, e.code, e.message);
        } catch (const DbError &e) {
            const bool busy = e.rc == SQLITE_BUSY || e.rc == SQLITE_LOCKED;
            logLine(std::string("database error on ") + req.method + " " + req.path + ": " + e.what());
            fail(res, busy ? 503 : 500, "INTERNAL_ERROR", messageForStatus(busy ? 503 : 500));
        } catch (const std::exception &e) {
            logLine(std::string("error on ") + req.method + " " + req.path + ": " + e.what());
            fail(res, 500, "INTERNAL_ERROR", messageForStatus(500));
        }
        return;
    }
    if (pathKnown) {
        fail(res, 405, "METHOD_NOT_ALLOWED", messageForStatus(405));
        return;
    }
    fail(res, 404, "NOT_FOUND", messageForStatus(404));
}

}  // namespace

void installRoutes(httplib::Server &server, const ApiOptions &options) {
    g_opt = options;
    add("POST", "/api/v1/users/login", login);
    add("POST", "/api/v1/users/email/send-code", sendCode);
    add("POST", "/api/v1/users/email/register", registerEmail);
    add("GET", "/api/v1/users/children", listChildren);
    add("POST", "/api/v1/users/children", createChild);
    add("GET", "/api/v1/curriculum/lessons", curriculumVolume);
    add("GET", "/api/v1/characters/learned/list", learnedList);
    add("GET", "/api/v1/characters/review/list", reviewList);
    add("GET", "/api/v1/characters/char/([^/]+)", characterByText);
    add("GET", "/api/v1/characters/([0-9]{1,9})", characterById);
    add("POST", "/api/v1/characters/learn", recordLearning);
    add("GET", "/api/v1/daily-plans/current", getCurrentPlan);
    add("POST", "/api/v1/daily-plans/complete", completeTask);
    add("POST", "/api/v1/games/record", recordGame);
    add("POST", "/api/v1/books/read", recordBook);
    add("GET", "/audio/(char|zili|sentence|word)/([0-9]{1,6})(?:_([0-9]))?\\.mp3", serveVoice);
    add("GET", "/api/v1/books", [](const Request &req, Response &res) {
        authenticate(req);
        ok(res, bookShelf());
    });
    add("GET", "/api/v1/books/([^/]+)", [](const Request &req, Response &res, const std::smatch &m) {
        authenticate(req);
        ok(res, bookById(m[1].str()));
    });
    add("GET", "/((?:covers|book_images|ui_images)/.+)", [](const Request &, Response &res, const std::smatch &m) {
        sendAsset(res, bookPicture(m[1].str()));
    });
    add("GET", "/book_audio/([^/]+)/(intro|p[0-9]{1,2}_s[0-9]{1,2})\\.mp3", [](const Request &, Response &res, const std::smatch &m) {
        sendAsset(res, bookVoice(*g_opt.voices, m[1].str(), m[2].str()));
    });

    const httplib::Server::Handler all(dispatch);
    server.Get(".*", all);
    server.Post(".*", all);
    server.Put(".*", all);
    server.Patch(".*", all);
    server.Delete(".*", all);
    server.Options(".*", all);
    // Answers httplib makes itself (bad request line, unknown method, body too large) get the envelope too.
    server.set_error_handler([](const Request &req, Response &res) {
        if (!res.body.empty()) return;
        static const std::set<std::string> known{"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
        if (res.status == 400 && !req.method.empty() && !known.count(req.method)) res.status = 405;  // a method httplib does not route
        fail(res, res.status, codeForStatus(res.status), messageForStatus(res.status));
    });
    server.set_exception_handler([](const Request &req, Response &res, std::exception_ptr) {
        logLine("unhandled error on " + req.method + " " + req.path);
        fail(res, 500, "INTERNAL_ERROR", messageForStatus(500));
    });
}

}  // namespace mingtu
