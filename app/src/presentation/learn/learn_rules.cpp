/*
 * Rules of the learn session as free functions that keep no state: they build the answer options,
 * decide when a step may be left, and make the labels for the result. Option order comes from a
 * text hash plus the character's place in the list, so the same seed and list give the same order
 * each time. The step rules work on flags the caller collects, and the labels on values it passes
 * in. Two small asset lookups share one fixed table.
 */
#include "presentation/learn/learn_rules.h"

#include "core/time/clock.h"

#include <QDateTime>
#include <algorithm>

namespace mt {

namespace {

// The place of the character in the list by id; its id when it is not there.
qint64 positionIndex(const Character &character, const QList<Character> &source)
{
    // The fallback id may be larger than the list, so callers use the result only in a modulo or
    // parity test, not as an index.
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source[i].id == character.id)
            return i;
    }
    return character.id;
}

// In C++ the remainder takes the sign of the dividend: -4 % 3 is -1, which becomes 2 here. The
// modulus must be positive.
qint64 nonNegativeModulo(qint64 value, qint64 modulus)
{
    const qint64 r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// The character is UTF-16 so that it compares directly with a QString; the two paths are plain
// ASCII.
struct BuiltInAssets {
    const char16_t *character;
    const char *pronunciation;
    const char *scene;
};

constexpr BuiltInAssets builtIn[] = {
    {u"日", "assets/audio/golden/ri_char.mp3", "assets/images/ui/v3/golden_lesson/char_001_ri_scene.webp"},
    {u"月", "assets/audio/golden/yue_char.mp3", "assets/images/ui/v3/golden_lesson/char_002_yue_scene.webp"},
    {u"山", "assets/audio/golden/shan_char.mp3", "assets/images/ui/v3/golden_lesson/char_003_shan_scene.webp"},
};

// The result points into the static table, so it stays valid; null means the character has no
// built-in assets.
const BuiltInAssets *builtInFor(const QString &character)
{
    for (const BuiltInAssets &assets : builtIn) {
        if (character == QStringView(assets.character))
            return &assets;
    }
    return nullptr;
}

} // namespace

qint64 stableLessonHash(const QString &text)
{
    // The mask at each step keeps the value within 31 bits, so it is never negative and the
    // multiplication cannot overflow. "ab" gives 97 * 31 + 98 = 3105. Unlike qHash, no per-process
    // seed can change the result.
    qint64 h = 0;
    for (const QChar unit : text)
        h = (h * 31 + unit.unicode()) & 0x7FFFFFFF;
    return h;
}

QList<Character> buildTestCharacterOptions(const Character &current, const QList<Character> &source,
                                           const QString &seed)
{
    // The current character comes first, followed by up to two others in list order. If there are
    // no others, the single candidate is returned as it is.
    QList<Character> candidates{current};
    for (const Character &c : source) {
        if (candidates.size() == 3)
            break;
        if (c.id != current.id)
            candidates.append(c);
    }
    if (candidates.size() < 2)
        return candidates;

    // With hash 3105, position 1 and three candidates, the slot is 3106 % 3 = 1, so the right
    // answer is in the middle.
    const qint64 slot =
        nonNegativeModulo(stableLessonHash(seed) + positionIndex(current, source), qint64(candidates.size()));
    QList<Character> options;
    // Starts at 1 because candidates[0] is the current character, which goes in only at its slot.
    qsizetype other = 1;
    for (qsizetype i = 0; i < candidates.size(); ++i)
        options.append(i == slot ? current : candidates[other++]);
    return options;
}

QList<LessonWordOption> stableLessonOptions(QList<LessonWordOption> options, qint64 seedNumber)
{
    if (options.size() > 2)
        options.resize(2);
    // An odd seed swaps the pair. Comparing with 0 rather than 1 also works for negative odd
    // numbers, whose remainder is -1.
    if (options.size() == 2 && seedNumber % 2 != 0)
        options.swapItemsAt(0, 1);
    return options;
}

QList<LessonWordOption> buildUseWordOptions(const Character &character, const QList<Character> &source,
                                            const QString &seed)
{
    if (character.words.isEmpty())
        return {};
    const QString target = character.words.first();
    std::optional<QString> second;
    for (const Character &other : source) {
        if (other.id == character.id)
            continue;
        for (const QString &word : other.words) {
            // The wrong option must differ from the target and must not contain the character, or
            // both answers would fit.
            if (word != target && !word.contains(character.character)) {
                second = word;
                break;
            }
        }
        if (second)
            break;
    }
    // A single option would be no question, so the result is empty without a second word.
    if (!second)
        return {};
    const qint64 seedNumber = stableLessonHash(seed) + positionIndex(character, source);
    return stableLessonOptions({LessonWordOption{target, true}, LessonWordOption{*second, false}}, seedNumber);
}

bool isValidWritingTrace(qint64 durationMs, bool stayedInside, double pathLength)
{
    // All three conditions are needed, and the limits themselves count: a length of 24 in 250 ms
    // passes.
    return stayedInside && pathLength >= 24 && durationMs >= 250;
}

bool insideWritingGuide(double x, double y, double side)
{
    return x >= 0 && x <= side && y >= 0 && y <= side;
}

int learningPageGutterForWidth(double width)
{
    // From 768 up there is no gutter, from 390 to below 768 it is 16, and narrower pages get 14.
    if (width >= 768)
        return 0;
    return width >= 390 ? 16 : 14;
}

std::optional<QString> learningSceneAssetFor(const QString &character)
{
    if (const BuiltInAssets *assets = builtInFor(character))
        return QString::fromLatin1(assets->scene);
    return std::nullopt;
}

std::optional<QString> builtInPronunciationAsset(const QString &character)
{
    if (const BuiltInAssets *assets = builtInFor(character))
        return QString::fromLatin1(assets->pronunciation);
    return std::nullopt;
}

bool canAdvanceLearnStep(const QString &step, const LearnStepFlags &flags)
{
    if (step == QLatin1String("recognize"))
        return flags.pronunciationPlayed && flags.meaningUnderstood;
    if (step == QLatin1String("practice"))
        return flags.wordChosen;
    if (step == QLatin1String("write"))
        return flags.traced;
    // A correct answer is not enough: the result must also be saved before the child goes on.
    // Unknown steps can never advance.
    if (step == QLatin1String("test"))
        return flags.testResult == QStringLiteral("correct") && flags.resultSaved;
    return false;
}

QString learnStepRefusal(const QString &step)
{
    if (step == QLatin1String("recognize"))
        return QStringLiteral("先听读音，再理解这个字的意思");
    if (step == QLatin1String("practice"))
        return QStringLiteral("先跟读一下吧");
    if (step == QLatin1String("write"))
        return QStringLiteral("先描一描这个字吧");
    // Serves the test step and any unknown step.
    return QStringLiteral("请先选择正确答案");
}

std::optional<QString> learningContentIssue(const Character &character)
{
    const auto blank = [](const QString &text) { return text.trimmed().isEmpty(); };
    if (blank(character.character) || blank(character.pinyin))
        return QStringLiteral("本字字形或拼音内容不完整，请返回课程页重试");
    // The size test must precede at(0) and at(1), which need two words to exist. Words after the
    // second are not checked.
    if (blank(character.ziLi) || character.words.size() < 2 || blank(character.words.at(0))
        || blank(character.words.at(1)) || blank(character.sentence))
        return QStringLiteral("本字讲解内容不完整，请返回课程页重试");
    return std::nullopt;
}

int learningFeedbackDuration(int durationMs, bool animationsOff)
{
    return animationsOff ? 0 : durationMs;
}

QString lessonDurationLabel(qint64 durationMs)
{
    // Held between one second and one hour: 500 ms shows as 1秒, 125400 ms as 2分05秒, and anything
    // longer than an hour as 60分00秒.
    const qint64 seconds = std::clamp<qint64>(durationMs / 1000, 1, 3600);
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral("秒");
    return QString::number(seconds / 60) + QStringLiteral("分") + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'))
        + QStringLiteral("秒");
}

QString reviewTimeLabel(const std::optional<QString> &text)
{
    const QDateTime time = text ? parseIsoTime(text->trimmed()) : QDateTime();
    if (!time.isValid())
        return QStringLiteral("同步后生成复习时间");
    // The day is taken after conversion to local time: 20:00 UTC on 3 May is already 4 May at
    // UTC+8.
    const QDate day = time.toLocalTime().date();
    return QString::number(day.month()) + QStringLiteral("月") + QString::number(day.day()) + QStringLiteral("日复习");
}

QString lessonRewardLabel(std::optional<SyncState> state, int stars)
{
    // No state counts as not waiting, so the plain star count is shown.
    const bool waiting = state && (*state == SyncState::pending || *state == SyncState::authRequired);
    if (!waiting)
        return QStringLiteral("本次新增 %1 颗星").arg(stars);
    if (stars < 1)
        return QStringLiteral("本次奖励待同步");
    return QStringLiteral("本次已确认 %1 颗星，其余奖励待同步").arg(stars);
}

int settlementWrongCount(const std::optional<DailyPlan> &plan, qint64 charId, int localCount)
{
    if (!plan)
        return localCount;
    int today = 0;
    for (const DailyPlanCharacterProgress &progress : plan->characterProgress) {
        if (progress.charId == charId) {
            today = progress.todayWrongCount;
            break;
        }
    }
    // With a plan, localCount is ignored: 2 recorded today plus 1 still pending locally gives 3. A
    // character without progress starts from 0.
    return today + plan->localPendingWrongCount(charId);
}

} // namespace mt
