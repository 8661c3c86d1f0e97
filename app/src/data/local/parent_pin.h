#pragma once

#include <QString>

namespace mt {

// True when the whole text is 4 to 6 ASCII digits. Callers trim the entry first.
bool isValidParentPin(const QString &text);

// The safe form of a PIN: "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>" with a fresh
// random salt. The digits themselves are never stored.
QString hashParentPin(const QString &pin);

// True when the stored value is the safe form (not a plain PIN left by an earlier install).
bool isHashedParentPin(const QString &stored);

// True when the entry matches the stored value: its safe form (compared in constant time), or a
// plain 4-6 digit PIN of an earlier install (equal texts).
bool parentPinMatches(const QString &stored, const QString &entry);

} // namespace mt
