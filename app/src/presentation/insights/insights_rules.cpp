/*
 * Turns raw recommendation, placement and analysis data into the values and texts a screen shows.
 * LearningAnalysis::fromJson passes the server's answer through the small readers of the unnamed
 * namespace, which accept a missing member, and limits the figures on the way in. The percentage
 * functions share one scheme: guard the input, multiply by 100, add a hair, round down. The rest
 * are lookups, either in tables built once on first use or by comparing an id or level with the
 * known ones, with a fallback for any other value.
 */
#include "presentation/insights/insights_rules.h"

#include "core/errors/errors.h"
#include "data/models/json_read.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace mt {

namespace {

// A JSON number or nothing: absent and null read as none, anything else is a type error.
std::optional<double> optionalDouble(const QJsonObject &json, QStringView key)
{
    const QJsonValue value = json.value(key);
    if (json::isAbsent(value))
        return std::nullopt;
    if (!value.isDouble())
        throw TypeError(QStringLiteral("%1 必须是数字").arg(key));
    return value.toDouble();
}

// A member read as none counts as 0 and a negative number is raised to 0, so callers may subtract
// and divide counts without checking their sign.
int count(const QJsonObject &json, QStringView key)
{
    return std::max(0, json::optionalNumber(json, key).value_or(0));
}

// Order and duplicates are kept. Blank entries are dropped, but the others are stored untrimmed,
// and a single element that is not text rejects the whole list.
QStringList texts(const QJsonObject &json, QStringView key)
{
    QStringList out;
    const QJsonArray list = json::optionalList(json, key);
    for (const QJsonValue &item : list) {
        if (!item.isString())
            throw TypeError(QStringLiteral("%1 的元素必须是文本").arg(key));
        if (!item.toString().trimmed().isEmpty())
            out.append(item.toString());
    }
    return out;
}

} // namespace

int confidencePercent(double confidence)
{
    // Settled first because std::clamp lets a NaN through and a NaN must not be converted to int.
    // NaN > 0 is false, so NaN gives 0 like negative infinity.
    if (!std::isfinite(confidence))
        return confidence > 0 ? 100 : 0;
    // A hair above the product, so that 0.29 (28.999… after the multiplication) is 29.
    const double percent = std::floor(confidence * 100.0 + 1e-9);
    // Clamped while still a double, since a value beyond the range of int must not be converted:
    // 1.7 becomes 170 and then 100.
    return int(std::clamp(percent, 0.0, 100.0));
}

GameTile gameTile(const QString &gameId)
{
    if (gameId == QLatin1String("find_char"))
        return {QStringLiteral("找一找"), QStringLiteral("search")};
    if (gameId == QLatin1String("whack_a_mole"))
        return {QStringLiteral("打地鼠"), QStringLiteral("face")};
    if (gameId == QLatin1String("sort_game"))
        return {QStringLiteral("分类游戏"), QStringLiteral("sortLines")};
    return {gameId, QStringLiteral("gamepad")};
}

const QList<TestQuestion> &builtInPlacementQuestions()
{
    // Each row: the character, its four options in their order on screen, the right one's index.
    static const QList<TestQuestion> questions = [] {
        struct Row {
            const char *character;
            const char *options[4];
            int correctIndex;
        };
        // The index counts from 0 in the order written, so for 大 index 1 is "dà". Reordering a row
        // means changing its index too. The four texts of a row must differ, because the placement
        // test compares options by text.
        static const Row rows[] = {
            {"一", {"yī", "èr", "sān", "sì"}, 0},
            {"大", {"xiǎo", "dà", "duō", "shǎo"}, 1},
            {"人", {"rén", "kǒu", "shǒu", "mù"}, 0},
            {"日", {"yuè", "xīng", "rì", "tiān"}, 2},
            {"月", {"rì", "yuè", "xīng", "yún"}, 1},
            {"水", {"huǒ", "shān", "shuǐ", "tǔ"}, 2},
            {"火", {"shuǐ", "huǒ", "fēng", "yǔ"}, 1},
            {"山", {"shuǐ", "tián", "shān", "shí"}, 2},
            {"木", {"mù", "huā", "cǎo", "shù"}, 0},
            {"口", {"yǎn", "ěr", "kǒu", "bí"}, 2},
            {"手", {"zú", "shǒu", "tóu", "xīn"}, 1},
            {"目", {"ěr", "kǒu", "mù", "yá"}, 2},
            {"心", {"xīn", "gān", "fèi", "wèi"}, 0},
            {"上", {"xià", "shàng", "zuǒ", "yòu"}, 1},
            {"下", {"shàng", "xià", "qián", "hòu"}, 1},
            {"中", {"wài", "nèi", "zhōng", "biān"}, 2},
            {"天", {"dì", "tiān", "rì", "yuè"}, 1},
            {"地", {"tiān", "dì", "shān", "shuǐ"}, 1},
            {"春", {"chūn", "xià", "qiū", "dōng"}, 0},
            {"花", {"cǎo", "shù", "huā", "yè"}, 2},
        };
        QList<TestQuestion> list;
        for (const Row &row : rows) {
            TestQuestion q;
            q.character = QString::fromUtf8(row.character);
            for (const char *option : row.options)
                q.options.append(QString::fromUtf8(option));
            q.correctIndex = row.correctIndex;
            list.append(q);
        }
        return list;
    }();
    return questions;
}

// The comparison is exact and case-sensitive, so "l3" or an empty level gets the first camp.
// placementLevelDescription and shownPlacementLevel must know the same levels, or name, text and
// badge would disagree.
QString placementCampName(const QString &level)
{
    if (level == QLatin1String("L3"))
        return QStringLiteral("衔接营");
    if (level == QLatin1String("L2"))
        return QStringLiteral("进阶营");
    return QStringLiteral("启蒙营");
}

QString placementLevelDescription(const QString &level)
{
    if (level == QLatin1String("L3"))
        return QStringLiteral("基础扎实，可以开始学习小学二年级常用字");
    if (level == QLatin1String("L2"))
        return QStringLiteral("有一定基础，可以学习小学一年级常用字");
    return QStringLiteral("适合零基础的小朋友，从最基础的常用字开始学习");
}

QString shownPlacementLevel(const QString &level)
{
    return level == QLatin1String("L2") || level == QLatin1String("L3") ? level : QStringLiteral("L1");
}

// The position in the list is the level, matching the six entries of masteryDistribution, so rows
// can be neither reordered nor removed on their own.
const QList<MasteryLevel> &masteryLevels()
{
    static const QList<MasteryLevel> levels{
        {QStringLiteral("未掌握"), QStringLiteral("#E4572E")}, {QStringLiteral("初识"), QStringLiteral("#F28C28")},
        {QStringLiteral("熟悉"), QStringLiteral("#F2B705")},   {QStringLiteral("较熟"), QStringLiteral("#8BC34A")},
        {QStringLiteral("熟练"), QStringLiteral("#3F956C")},   {QStringLiteral("精通"), QStringLiteral("#42A5F5")},
    };
    return levels;
}

const QStringList &weekdayLabels()
{
    static const QStringList labels{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                                    QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};
    return labels;
}

// Also the initial value of the suggestions member, so an analysis made without any answer already
// carries this sentence.
QStringList LearningAnalysis::defaultSuggestions()
{
    return {QStringLiteral("暂无学习数据，完成一次学习后再来看吧")};
}

// Fills a local object, so a TypeError from any reader leaves the caller with no half-read
// analysis.
LearningAnalysis LearningAnalysis::fromJson(const QJsonObject &json)
{
    LearningAnalysis a;
    a.totalLearned = count(json, u"totalLearned");
    a.masteredCount = count(json, u"totalMastered");
    a.weakCount = count(json, u"weakCount");
    const double score = optionalDouble(json, u"avgScore").value_or(0.0);
    a.avgScore = std::isfinite(score) ? std::clamp(score, 0.0, 100.0) : 0.0;
    a.studyStreak = count(json, u"studyStreak");
    a.totalStudyTime = count(json, u"totalStudyTime");
    const QJsonArray trend = json::optionalList(json, u"weeklyTrend");
    for (const QJsonValue &day : trend) {
        if (!day.isDouble())
            throw TypeError(QStringLiteral("weeklyTrend 的元素必须是数字"));
        // Negative days become 0 rather than being dropped, which keeps each later entry on its
        // weekday. The length is not limited here; LearningAnalysisController shows the first
        // seven.
        a.weeklyTrend.append(std::max(0, json::truncateToInt(day.toDouble())));
    }
    // Only the two ends of the spread are filled: 50 learned and 12 mastered give 38 at level 0
    // and 12 at level 5, while levels 1 to 4 stay 0. With 10 learned and 12 mastered the
    // difference of -2 is raised to 0. The upper bound is valid because count never returns less
    // than 0.
    a.masteryDistribution[0] = std::clamp(a.totalLearned - a.masteredCount, 0, a.totalLearned);
    a.masteryDistribution[5] = a.masteredCount;
    a.weakChars = texts(json, u"weakChars");
    // No suggestion at all, or an empty list, reads as the note that there is nothing yet.
    const QStringList suggestions = texts(json, u"suggestions");
    if (!suggestions.isEmpty())
        a.suggestions = suggestions;
    return a;
}

QString studyTimeText(qint64 minutes)
{
    minutes = std::max<qint64>(0, minutes);
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("分");
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + QStringLiteral("时");
    // 61 minutes give "1.0时" and 119 give "2.0时"; only exact hours, handled above, lose the
    // decimal.
    return QString::number(double(minutes) / 60.0, 'f', 1) + QStringLiteral("时");
}

QString averageScoreText(double score)
{
    // The fewest digits that read back as the same double, so 87.25 stays "87.25" and 0.1 gets no
    // tail of digits.
    QString text = QString::number(score, 'g', QLocale::FloatingPointShortest);
    if (text.contains(QLatin1Char('e'))) // never in 0 to 100, but keep the form plain
        text = QString::number(score, 'f', 1);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

qint64 masteryRatePercent(qint64 mastered, qint64 learned)
{
    // Not capped: more characters mastered than learned (figures of two moments) shows above 100 %.
    if (learned < 1 || mastered < 1)
        return 0;
    return qint64(std::floor(100.0 * double(mastered) / double(learned) + 1e-9));
}

double shareOf(qint64 part, qint64 whole)
{
    if (whole < 1)
        return 0.0;
    // The check above prevents a division by zero, and the clamp keeps a part larger than its
    // whole, such as 30 of 25, at 1.
    return std::clamp(double(part) / double(whole), 0.0, 1.0);
}

int percentOf(qint64 part, qint64 whole)
{
    if (whole < 1)
        return 0;
    // The same hair as for the confidence: 100 × 29 / 100 stays 29 whatever the rounding.
    const double percent = std::floor(100.0 * double(part) / double(whole) + 1e-9);
    // Rounding down means the shares of one whole need not add up to 100: three equal thirds show
    // 33 each.
    return int(std::clamp(percent, 0.0, 100.0));
}

} // namespace mt
