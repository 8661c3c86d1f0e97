/*
 * Fetches the daily recommendation and shapes it into plan figures and strips of tiles for the
 * page. load stores either a result or an error, and the getters build their lists from the stored
 * result on each call. One table, kStrips, drives both the strips that sections builds and the
 * lookup in tileNotice, so a section key and tile index handed back by the page lead to the item
 * that was shown.
 */
#include "presentation/insights/ai_recommend_home_controller.h"

#include "app/app_scope.h"
#include "core/errors/errors.h"
#include "presentation/insights/insights_rules.h"

#include <algorithm>

namespace mt {

namespace {

// The strips in their order, with the list each shows.
struct Strip {
    const char *key;
    const char *title;
    const char *unit;
    const char *accent;
    const char *kind;
    // A pointer to member lets one loop read five different lists, so a new strip of a known kind
    // needs only a table row.
    QStringList RecommendResult::*list;
};

// The row order is the display order. The key is what the page hands back on a tap, and the kind
// decides how items are worded.
constexpr Strip kStrips[] = {
    {"newChars", "今日新字", "个", "#3F956C", "char", &RecommendResult::newChars},
    {"reviewChars", "需要复习", "个", "#F28C28", "char", &RecommendResult::reviewChars},
    {"weakChars", "薄弱字加强", "个", "#E4572E", "char", &RecommendResult::weakChars},
    {"books", "推荐绘本", "本", "#8E6BBF", "book", &RecommendResult::books},
    {"games", "推荐游戏", "个", "#42A5F5", "game", &RecommendResult::games},
};

const Strip *stripOf(const QString &key)
{
    for (const Strip &strip : kStrips) {
        if (key == QLatin1String(strip.key))
            return &strip;
    }
    // The key comes from the page, so callers must be ready for null.
    return nullptr;
}

// A plan figure never shows a count below zero.
QString figure(int value, const char *unit)
{
    return QString::number(std::max(0, value)) + QString::fromUtf8(unit);
}

} // namespace

void AIRecommendHomeController::reload()
{
    auto loading = load(QPointer<AIRecommendHomeController>(this));
}

QCoro::Task<void> AIRecommendHomeController::load(QPointer<AIRecommendHomeController> self)
{
    const Request request = self->beginRequest();
    self->loading_ = true;
    // The old result stays in place during the load, so its strips can remain on screen until the
    // reply is in.
    self->error_.reset();
    emit self->changed();

    AIRecommendService service(self->appScope().apiClient());
    auto reading = service.getDailyRecommend(request.userId);
    // The outcome is held in locals, as self may be gone when the wait ends and is tested only
    // after the try block.
    std::optional<RecommendResult> result;
    QString failure;
    try {
        result = co_await std::move(reading);
    } catch (const TypeError &) {
        // A reply of the wrong shape: the reader's technical text is not for the screen.
        failure = kLoadFailed;
    } catch (const FormatError &) {
        failure = kLoadFailed;
    } catch (const std::exception &e) {
        // Handlers are tried in order, so this general one has to stay last; placed earlier it
        // could take the wrong-shape errors and show their technical text.
        failure = errorMessage(e);
    }
    if (!self || !self->isCurrent(request))
        co_return;
    self->loading_ = false;
    if (result) {
        self->result_ = std::move(result);
    } else {
        // A failed load drops the earlier recommendation, so a finished load leaves either a
        // result or an error, not both.
        self->result_.reset();
        self->error_ = failure;
    }
    emit self->changed();
    emit self->loaded();
}

QString AIRecommendHomeController::errorLine() const
{
    // The test is whether an error is present, not whether it has text, so an empty message still
    // shows the prefix.
    return error_ ? QStringLiteral("加载失败: ") + *error_ : QString();
}

QString AIRecommendHomeController::confidenceText() const
{
    return result_ ? QString::number(confidencePercent(result_->confidence)) + QLatin1Char('%') : QString();
}

QVariantList AIRecommendHomeController::planFigures() const
{
    if (!result_)
        return {};
    const StudyPlan &plan = result_->studyPlan;
    const auto entry = [](const char *key, QString value, const char *label) {
        return QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)},
                           {QStringLiteral("value"), value},
                           {QStringLiteral("label"), QString::fromUtf8(label)}};
    };
    // The order here is the display order. A negative value is raised to 0 by figure, so -2 days
    // shows as "0天".
    return {entry("new", figure(plan.dailyNewChars, "个"), "新字"),
            entry("review", figure(plan.dailyReviewChars, "个"), "复习"),
            entry("weekly", figure(plan.weeklyGoal, "字"), "周目标"),
            entry("days", figure(plan.estimatedDays, "天"), "预计")};
}

QVariantList AIRecommendHomeController::sections() const
{
    QVariantList out;
    if (!result_)
        return out;
    for (const Strip &strip : kStrips) {
        const QStringList &items = (*result_).*strip.list;
        // Empty strips are left out, so a section's position can differ from its row in kStrips.
        // That is why taps are matched by key.
        if (items.isEmpty())
            continue;
        const QString kind = QString::fromLatin1(strip.kind);
        QVariantList tiles;
        for (const QString &item : items) {
            // A character tile keeps the item as its text and has no glyph, a book adds a fixed
            // glyph, and a game item is an identifier that gameTile turns into a name and glyph.
            QString text = item;
            QString glyph;
            if (kind == QLatin1String("book")) {
                glyph = QStringLiteral("book");
            } else if (kind == QLatin1String("game")) {
                const GameTile game = gameTile(item);
                text = game.name;
                glyph = game.glyph;
            }
            tiles.append(QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("glyph"), glyph}});
        }
        out.append(QVariantMap{{QStringLiteral("key"), QString::fromLatin1(strip.key)},
                               {QStringLiteral("title"), QString::fromUtf8(strip.title)},
                               {QStringLiteral("countText"), QString::number(items.size()) + QString::fromUtf8(strip.unit)},
                               {QStringLiteral("accent"), QString::fromLatin1(strip.accent)},
                               {QStringLiteral("kind"), kind},
                               {QStringLiteral("tiles"), tiles}});
    }
    return out;
}

QString AIRecommendHomeController::tileNotice(const QString &section, int index) const
{
    const Strip *strip = stripOf(section);
    if (!strip || !result_)
        return QString();
    const QStringList &items = (*result_).*strip->list;
    // The index may come from a list that has since been replaced: tile 4 of five is out of range
    // once a reload brings only three, and gives an empty text.
    if (index < 0 || index >= items.size())
        return QString();
    const QString &item = items.at(index);
    const QString kind = QString::fromLatin1(strip->kind);
    if (kind == QLatin1String("book"))
        return QStringLiteral("打开绘本: ") + item;
    // The name comes from gameTile, as in sections, so the notice matches the tile.
    if (kind == QLatin1String("game"))
        return QStringLiteral("开始游戏: ") + gameTile(item).name;
    return QStringLiteral("学习字: ") + item;
}

void AIRecommendHomeController::openTile(const QString &section, int index)
{
    const QString text = tileNotice(section, index);
    // An empty text stands for an unknown section, a missing result or a bad index, and such a tap
    // is ignored.
    if (!text.isEmpty())
        emit notice(text);
}

} // namespace mt
