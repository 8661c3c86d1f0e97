#pragma once

#include "data/models/character.h"
#include "data/models/daily_plan.h"

#include <QList>
#include <QUrl>

namespace mt {

class AppScope;
class AudioPlayerManager;

// Every voice these characters can play (the character, its explanation, its word and sentence).
QList<QUrl> voicesOf(const QList<Character> &characters);

// Fetches ahead, in the background, what today's plan needs without a network: the records of the
// lesson's and the review's characters, the lesson itself (its volume and characters are kept on
// the device) and all their voices. Nothing of it fails the caller.
void fetchAheadForPlan(AppScope &scope, AudioPlayerManager &audio, const DailyPlan &plan, qint64 userId);

} // namespace mt
