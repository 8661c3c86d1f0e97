#include "presentation/widgets/stroke_tracing_setting.h"

#include "app/app_scope.h"
#include "data/local/local_storage_service.h"

namespace mt {

StrokeTracingSetting::StrokeTracingSetting(QObject *parent) : QObject(parent) {}

StrokeTracingSetting::StrokeTracingSetting(PreferencesStore *prefs, QObject *parent)
    : QObject(parent), prefs_(prefs)
{
}

AppScope *StrokeTracingSetting::scope() const { return scope_; }

void StrokeTracingSetting::setScope(AppScope *scope)
{
    if (scope == scope_)
        return;
    scope_ = scope;
    prefs_ = scope ? scope->preferences() : nullptr;
    emit scopeChanged();
    load();
}

void StrokeTracingSetting::setUserId(qint64 userId)
{
    if (userId == userId_)
        return;
    userId_ = userId;
    emit userIdChanged();
    load();
}

namespace {

// The store opens at once (no wait inside init); a store that cannot be read keeps the default.
bool readStrokeAware(PreferencesStore *prefs, qint64 userId)
{
    try {
        LocalStorageService storage(prefs);
        auto opened = storage.init();
        return !storage.isOpened() || storage.getStrokeAwareTracing(userId);
    } catch (...) {
        return true;
    }
}

QCoro::Task<void> writeStrokeAware(PreferencesStore *prefs, qint64 userId, bool on)
{
    try {
        LocalStorageService storage(prefs);
        co_await storage.init();
        co_await storage.saveStrokeAwareTracing(userId, on);
    } catch (...) {
        // The switch keeps its place for this run; the stored choice stays as it was.
    }
}

QCoro::Task<void> nothingToWrite() { co_return; }

} // namespace

void StrokeTracingSetting::load()
{
    const bool on = userId_ <= 0 || readStrokeAware(prefs_, userId_);
    if (on == strokeAware_)
        return;
    strokeAware_ = on;
    emit strokeAwareChanged();
}

void StrokeTracingSetting::setStrokeAware(bool on)
{
    if (on == strokeAware_)
        return;
    strokeAware_ = on;
    emit strokeAwareChanged();
    // The task is dropped here and the write goes on by itself; it holds its arguments by value
    // and does not use this object.
    auto saving = save();
}

QCoro::Task<void> StrokeTracingSetting::save()
{
    if (userId_ <= 0)
        return nothingToWrite();
    return writeStrokeAware(prefs_, userId_, strokeAware_);
}

} // namespace mt
