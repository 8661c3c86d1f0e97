#pragma once

#include "data/services/ai_recommend_service.h"
#include "presentation/shell/page_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace mt {

// Today's recommendation: why and how sure, the study plan, and strips of new, review and weak
// characters, books and games. It only shows: a tapped tile puts up a short notice.
class AIRecommendHomeController : public PageController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(QString reason READ reason NOTIFY changed)
    Q_PROPERTY(QString confidenceText READ confidenceText NOTIFY changed)
    Q_PROPERTY(QString currentLevel READ currentLevel NOTIFY changed)
    Q_PROPERTY(QVariantList planFigures READ planFigures NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)

public:
    // Shown after "加载失败: " when the server gives no message of its own or its reply cannot be read.
    static inline const QString kLoadFailed = QStringLiteral("今日推荐加载失败");

    explicit AIRecommendHomeController(QObject *parent = nullptr) : PageController(parent) {}

    bool loading() const { return loading_; }
    QString error() const { return error_.value_or(QString()); }
    // "加载失败: " and the failure's text; empty without a failure.
    QString errorLine() const;
    bool hasResult() const { return result_.has_value(); }
    QString reason() const { return result_ ? result_->reason : QString(); }
    // The confidence as a whole percentage and "%".
    QString confidenceText() const;
    QString currentLevel() const { return result_ ? result_->studyPlan.currentLevel : QString(); }
    // The plan's four figures: { key, value, label }.
    QVariantList planFigures() const;
    // The non-empty strips in order: { key, title, countText, accent, kind, tiles: [{ text, glyph }] }.
    QVariantList sections() const;

    // _loadRecommend: at start, on pull to refresh and from the retry button.
    void reload() override;
    // A tile of a strip was tapped: its notice.
    Q_INVOKABLE void openTile(const QString &section, int index);
    // The notice a tile shows (empty for no such tile).
    Q_INVOKABLE QString tileNotice(const QString &section, int index) const;

signals:
    void changed();
    void notice(const QString &text);
    void navigationRequested(const QString &location);
    // A load has ended, whichever way.
    void loaded();

private:
    void forgetShown() override { result_.reset(); }
    static QCoro::Task<void> load(QPointer<AIRecommendHomeController> self);

    bool loading_ = true;
    std::optional<QString> error_;
    std::optional<RecommendResult> result_;
};

} // namespace mt
