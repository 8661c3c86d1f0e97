#pragma once

#include "presentation/parent/practice_sheet.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

Q_MOC_INCLUDE("app/app_scope.h")

namespace mt {

class AppScope;

// The parent centre's practice sheet: the characters the current child learned in the last seven
// days, or those of one lesson of the map, written as a PDF, then saved where the parent chose or
// opened with the desktop's viewer. One sheet is made at a time.
class PracticeSheetController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(mt::AppScope *scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString lastFile READ lastFile NOTIFY stateChanged)

public:
    static constexpr int kRecentDays = 7;

    explicit PracticeSheetController(QObject *parent = nullptr);

    AppScope *scope() const { return scope_; }
    void setScope(AppScope *scope);
    bool busy() const { return busy_; }
    QString lastFile() const { return lastFile_; }

    // What opens a finished sheet; the desktop's viewer unless a test installs another.
    void setOpener(std::function<bool(const QUrl &)> opener) { opener_ = std::move(opener); }

    // The sheet of the last seven days, or of lesson `lesson` of unit `unit` in volume `volume`:
    // saved at `target` (a local file address) when given, else kept in the application's cache
    // and opened.
    Q_INVOKABLE void printRecent(const QUrl &target = QUrl());
    Q_INVOKABLE void printLesson(int volume, int unit, int lesson, const QUrl &target = QUrl());

    QCoro::Task<void> makeRecent(QUrl target);
    QCoro::Task<void> makeLesson(int volume, int unit, int lesson, QUrl target);

signals:
    void scopeChanged();
    void stateChanged();
    // A text for the page's message bar.
    void message(const QString &text);

private:
    struct Loaded {
        QList<PracticeSheetEntry> entries;
        QString heading; // "最近 7 天学的字", "第 1 册 第 2 单元 第 3 课"
        QString error;   // what to show when nothing could be loaded
    };
    QCoro::Task<Loaded> loadRecent();
    QCoro::Task<Loaded> loadLesson(int volume, int unit, int lesson);
    QCoro::Task<void> make(std::function<QCoro::Task<Loaded>()> load, QUrl target);
    void finish(const Loaded &loaded, const QUrl &target);
    AppScope &resolvedScope() const;

    QPointer<AppScope> scope_;
    bool busy_ = false;
    QString lastFile_;
    std::function<bool(const QUrl &)> opener_;
};

} // namespace mt
