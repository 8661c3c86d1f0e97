#pragma once

#include "data/api/kept_read.h"
#include "data/models/daily_plan.h"

#include "presentation/shell/page_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace mt {

class AudioPlayerManager;

// The new characters left in today's learn task (0 without one).
int todayNewCharacterCount(const std::optional<DailyPlan> &plan);
// Which of the day's four steps (recognize, practice, write, test) were done today for every
// character today's lesson left for today. A character answered in today's test went through the
// first three steps; answered right, through all four. Characters learned on an earlier day (the
// plan of a new day lists them as done) are no part of today, and with none left for today
// nothing is ticked.
QList<bool> todayStepsDone(const std::optional<DailyPlan> &plan);
// The weak-character figure: "--" when its request failed, else the count.
QString homeWeakCharsValue(std::optional<int> count, bool failed);
// The share of the 1500 characters learned, in whole percent (halves away from zero), and the
// bar's ratio (0 to 1).
double learnedRatio(int totalLearned);
int learnedPercent(int totalLearned);

// The home page: a greeting with today's task, today's lesson and the one main action, the
// progress toward the 1500 characters, the four steps of a day and six activities, all from one
// combined load whose requests run side by side.
class HomeController : public PageController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(int studyStreak READ studyStreak NOTIFY changed)
    Q_PROPERTY(int totalLearned READ totalLearned NOTIFY changed)
    Q_PROPERTY(int totalMastered READ totalMastered NOTIFY changed)
    Q_PROPERTY(int reviewCount READ reviewCount NOTIFY changed)
    Q_PROPERTY(int todayNewCount READ todayNewCount NOTIFY changed)
    Q_PROPERTY(int gamesPlayed READ gamesPlayed NOTIFY changed)
    Q_PROPERTY(bool weakFailed READ weakFailed NOTIFY changed)
    Q_PROPERTY(QString weakValue READ weakValue NOTIFY changed)
    Q_PROPERTY(QString weakNote READ weakNote NOTIFY changed)
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY changed)
    // The figures shown are the last this device received: the server could not be reached.
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(QString offlineNotice READ offlineNotice CONSTANT)

    Q_PROPERTY(QString headerLine READ headerLine NOTIFY changed)
    Q_PROPERTY(QString courseBadge READ courseBadge NOTIFY changed)
    Q_PROPERTY(QString courseTitle READ courseTitle NOTIFY changed)
    Q_PROPERTY(QString heroLine READ heroLine NOTIFY changed)
    Q_PROPERTY(QString mainActionLabel READ mainActionLabel NOTIFY changed)
    Q_PROPERTY(double learnedRatio READ ratio NOTIFY changed)
    Q_PROPERTY(QString progressLine READ progressLine NOTIFY changed)
    Q_PROPERTY(QVariantList activities READ activities CONSTANT)
    // The rows of "今天这样学": { title, line, done }.
    Q_PROPERTY(QVariantList journeyRows READ journeyRows NOTIFY changed)
    Q_PROPERTY(QUrl backdropUrl READ backdropUrl CONSTANT)
    Q_PROPERTY(QUrl guideUrl READ guideUrl CONSTANT)

public:
    static inline const QString kLoadFailed = QStringLiteral("首页数据加载失败，请检查网络后重试");

    explicit HomeController(QObject *parent = nullptr) : PageController(parent) {}

    bool loading() const { return loading_; }
    QString error() const { return error_; }
    int studyStreak() const { return studyStreak_; }
    int totalLearned() const { return totalLearned_; }
    int totalMastered() const { return totalMastered_; }
    int reviewCount() const { return reviewCount_; }
    int todayNewCount() const { return todayNewCount_; }
    int gamesPlayed() const { return gamesPlayed_; }
    bool weakFailed() const { return weakFailed_; }
    QString weakValue() const { return homeWeakCharsValue(weakCount_, weakFailed_); }
    // The note under the weak-character figure when its request failed.
    QString weakNote() const { return weakFailed_ ? QStringLiteral("接口错误") : QString(); }
    bool hasPlan() const { return plan_.has_value(); }
    bool offline() const { return offline_; }
    static QString offlineNotice() { return kKeptAnswersNotice; }
    // The player that fetches voices ahead (the process-wide one unless set).
    void setAudio(AudioPlayerManager *audio) { audio_ = audio; }

    QString headerLine() const;
    QString courseBadge() const;
    QString courseTitle() const;
    QString heroLine() const;
    QString mainActionLabel() const;
    double ratio() const { return learnedRatio(totalLearned_); }
    QString progressLine() const;
    QVariantList activities() const;
    QVariantList journeyRows() const;
    QUrl backdropUrl() const;
    QUrl guideUrl() const;

    // Compact below a width of 390.
    Q_INVOKABLE static bool compactForWidth(double width) { return width < 390; }
    // The activity grid: three columns of rows 184 high from a width of 640, else two of 176.
    Q_INVOKABLE static int gridColumnsForWidth(double width) { return width >= 640 ? 3 : 2; }
    Q_INVOKABLE static int gridRowHeightForWidth(double width) { return width >= 640 ? 184 : 176; }
    // The four steps of a day, short or long.
    Q_INVOKABLE static QStringList journeySteps(bool compact);

    void reload() override;
    Q_INVOKABLE void open(const QString &location) { emit navigationRequested(location); }

signals:
    void changed();
    void navigationRequested(const QString &location);
    // A load has ended, whichever way.
    void loaded();

private:
    // Another account or child: today's plan was the old one's.
    void forgetShown() override { plan_.reset(); }
    static QCoro::Task<void> load(QPointer<HomeController> self);
    AudioPlayerManager &audio() const;

    bool loading_ = true;
    QString error_;
    int studyStreak_ = 0;
    int totalLearned_ = 0;
    int totalMastered_ = 0;
    int reviewCount_ = 0;
    int todayNewCount_ = 3;
    int gamesPlayed_ = 0;
    std::optional<int> weakCount_ = 0;
    bool weakFailed_ = false;
    std::optional<DailyPlan> plan_;
    bool offline_ = false;
    AudioPlayerManager *audio_ = nullptr;
};

} // namespace mt
