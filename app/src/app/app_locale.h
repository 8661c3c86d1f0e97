#pragma once

#include <QLocale>

namespace mt {

// The supported locales in order are zh-CN and en-US: English systems get en-US, every other
// system the first one. The toolkit's texts and the command line's help follow it.
inline QLocale appLocale(const QLocale &system)
{
    if (system.language() == QLocale::English)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

} // namespace mt
