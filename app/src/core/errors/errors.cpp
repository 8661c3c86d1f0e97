/*
 * Turns exceptions into text, in full (errorText), as the bare message (errorMessage), or fit for
 * the screen (shownText), where Latin letters mark a text as technical.
 */
#include "core/errors/errors.h"

namespace mt {

QString errorText(const std::exception &e)
{
    if (auto *own = dynamic_cast<const Error *>(&e))
        return own->toString();
    return QString::fromUtf8(e.what());
}

QString errorText(const std::exception_ptr &failure)
{
    if (!failure)
        return QString();
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
    }
    return QStringLiteral("未知错误");
}

QString errorMessage(const std::exception &e)
{
    if (auto *own = dynamic_cast<const Error *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

QString shownText(QString text, const QString &fallback)
{
    // Removed first, as its own letters would make the whole text count as technical.
    text.remove(QStringLiteral("Bad state: "));
    qsizetype technical = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
            technical = i;
            break;
        }
    }
    if (technical < 0)
        return text.trimmed().isEmpty() ? fallback : text;
    const qsizetype colon = text.lastIndexOf(QChar(0xFF1A), technical);
    // "保存失败：timeout" has its first letter at 5 and the full-width colon at 4, so "保存失败：" is kept
    // and kTryLater follows. With no such colon before the letter, or nothing ahead of it, the
    // fallback is used.
    if (colon > 0)
        return text.left(colon + 1) + kTryLater;
    return fallback;
}

QString shownText(const std::exception_ptr &failure, const QString &fallback)
{
    if (!failure)
        return fallback;
    try {
        std::rethrow_exception(failure);
    } catch (const Error &e) {
        // Only an Error's message can be shown; other exceptions give the fallback.
        return shownText(e.message(), fallback);
    } catch (...) {
    }
    return fallback;
}

} // namespace mt
