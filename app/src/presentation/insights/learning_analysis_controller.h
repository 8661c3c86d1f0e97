#pragma once

#include <algorithm>

#include "presentation/insights/insights_rules.h"
#include "presentation/shell/page_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace mt {

// The learning analysis: totals and the mastery rate, this week's daily counts, the spread over
// six mastery levels, the weak characters with the way into review, and numbered suggestions,
// all from one answer of the server.
class LearningAnalysisController : public PageController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QVariantList overviewFigures READ overviewFigures NOTIFY changed)
    Q_PROPERTY(qint64 masteryRate READ masteryRate NOTIFY changed)
    // The share of the bar the rate fills: 0 to 1, full from 100 % on.
    Q_PROPERTY(double masteryFill READ masteryFill NOTIFY changed)
    Q_PROPERTY(QString masteryRateText READ masteryRateText NOTIFY changed)
    Q_PROPERTY(QVariantList weekBars READ weekBars NOTIFY changed)
    Q_PROPERTY(QString weekTotalLine READ weekTotalLine NOTIFY changed)
    Q_PROPERTY(QVariantList distribution READ distribution NOTIFY changed)
    Q_PROPERTY(QStringList weakChars READ weakChars NOTIFY changed)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY changed)

public:
    static inline const QString kLoadFailed = QStringLiteral("学习分析加载失败，请检查网络后重试");
    // The tallest bar of the week, in logical pixels.
    static constexpr double kBarHeight = 120;

    explicit LearningAnalysisController(QObject *parent = nullptr) : PageController(parent) {}

    bool loading() const { return loading_; }
    QString error() const { return error_; }
    const LearningAnalysis &analysis() const { return analysis_; }
    // The six figures of the overview, two rows of three: { key, label, value, unit, colour }.
    QVariantList overviewFigures() const;
    qint64 masteryRate() const { return masteryRatePercent(analysis_.masteredCount, analysis_.totalLearned); }
    double masteryFill() const { return std::min(1.0, double(masteryRate()) / 100.0); }
    QString masteryRateText() const { return QString::number(masteryRate()) + QLatin1Char('%'); }
    // One bar per day of the week, Monday first (at most seven): { count, height, label }.
    QVariantList weekBars() const;
    QString weekTotalLine() const;
    // One row per mastery level: { level, label, colour, ratio, text }.
    QVariantList distribution() const;
    QStringList weakChars() const { return analysis_.weakChars; }
    QStringList suggestions() const { return analysis_.suggestions; }

    // _loadData: at start and from the retry button.
    void reload() override;
    // "全部复习" and the weak-character tiles.
    Q_INVOKABLE void openReview() { emit navigationRequested(QStringLiteral("/review")); }
    Q_INVOKABLE void leave() { emit navigationRequested(QStringLiteral("/")); }

signals:
    void changed();
    void navigationRequested(const QString &location);
    // A load has ended, whichever way.
    void loaded();

private:
    void forgetShown() override { analysis_ = LearningAnalysis(); }
    static QCoro::Task<void> load(QPointer<LearningAnalysisController> self);
    // The days shown: the first seven entries.
    QList<int> shownWeek() const { return analysis_.weeklyTrend.mid(0, 7); }

    bool loading_ = true;
    QString error_;
    LearningAnalysis analysis_;
};

} // namespace mt
