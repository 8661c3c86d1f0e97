#include "content_migration.h"

#include "util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unordered_map>
#include <vector>

namespace mingtu {

namespace {

// Old id -> character, from a stored curriculum document.
std::unordered_map<int64_t, QString> charactersOf(const QJsonObject &root) {
    std::unordered_map<int64_t, QString> out;
    for (const auto &v : root.value(QLatin1String("characters")).toArray()) {
        const QJsonObject c = v.toObject();
        const auto id = jsonInt(c.value(QLatin1String("id")));
        const QString ch = c.value(QLatin1String("char")).toString();
        if (id && !ch.isEmpty()) out.emplace(*id, ch);
    }
    return out;
}

struct Table {
    const char *negate;  // makes every id negative, so that no row lands on the key of one still to move
    const char *rows;    // negated id and the row as a JSON object
    const char *move;    // new id, negated id
    const char *drop;    // removes the rows left behind
};

const Table kProgress{
    "UPDATE progress SET char_id = -char_id WHERE char_id > 0",
    "SELECT char_id, json_object('childId', child_id, 'ef', ef, 'repetitions', repetitions, 'intervalDays', interval_days, "
    "'nextReview', next_review, 'firstLearnedAt', first_learned_at, 'correctCount', correct_count, 'wrongCount', wrong_count, "
    "'lastResult', last_result) FROM progress WHERE char_id < 0",
    "UPDATE progress SET char_id = ? WHERE char_id = ?",
    "DELETE FROM progress WHERE char_id < 0",
};

const Table kLearningRecords{
    "UPDATE learning_records SET char_id = -char_id WHERE char_id > 0",
    "SELECT char_id, json_object('id', id, 'childId', child_id, 'eventId', event_id, 'occurredAt', occurred_at, 'day', day, "
    "'durationSeconds', duration_seconds, 'isReview', is_review, 'isCorrect', is_correct, 'quality', quality, 'planId', plan_id, "
    "'earnedStars', earned_stars) FROM learning_records WHERE char_id < 0",
    "UPDATE learning_records SET char_id = ? WHERE char_id = ?",
    "DELETE FROM learning_records WHERE char_id < 0",
};

// Each row's char_id becomes its character's new id; the rows of departed characters go to `retired`
// with their character, and leave the table.
void moveTable(Db &d, const Table &t, const std::unordered_map<int64_t, QString> &old, const Content &fresh, QJsonArray &retired) {
    d.exec(t.negate);
    std::unordered_map<int64_t, int64_t> moves;  // negated old id -> new id
    {
        Stmt s = d.prepare(t.rows);
        while (s.step()) {
            const int64_t oldId = -s.i64(0);
            const auto it = old.find(oldId);
            if (const CharInfo *now = it == old.end() ? nullptr : fresh.byChar(it->second)) {
                moves.emplace(-oldId, now->id);
                continue;
            }
            QJsonObject row = QJsonDocument::fromJson(s.text(1).toUtf8()).object();
            row.insert(QStringLiteral("char"), it == old.end() ? QString() : it->second);
            row.insert(QStringLiteral("oldCharId"), static_cast<double>(oldId));
            retired.append(row);
        }
    }
    for (const auto &[negated, id] : moves) {
        Stmt s = d.prepare(t.move);
        s.bind(1, id).bind(2, negated).run();
    }
    d.exec(t.drop);
}

}  // namespace

void moveRecordsToNewCurriculum(Db &d, const QByteArray &oldDocument, const Content &fresh) {
    const QJsonObject root = QJsonDocument::fromJson(oldDocument).object();
    const auto old = charactersOf(root);
    QJsonArray retiredProgress, retiredLearning;
    moveTable(d, kProgress, old, fresh, retiredProgress);
    moveTable(d, kLearningRecords, old, fresh, retiredLearning);
    refillLearningDays(d);  // the records of departed characters no longer count
    if (!retiredProgress.isEmpty() || !retiredLearning.isEmpty()) {
        const QJsonObject kept{{QStringLiteral("progress"), retiredProgress}, {QStringLiteral("learningRecords"), retiredLearning}};
        const QString key = QStringLiteral("retired_records/") + root.value(QLatin1String("curriculumVersion")).toString();
        Stmt s = d.prepare("INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        s.bind(1, key).bind(2, QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact))).run();
    }
    // Today's plan and later ones name lessons of the old order; they are made again when asked for.
    Stmt p = d.prepare("DELETE FROM plans WHERE day >= ?");
    p.bind(1, dayOf(nowMs())).run();
}

}  // namespace mingtu
