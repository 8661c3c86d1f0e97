/*
 * Turns exceptions into display text: a dynamic_cast picks out the application's own Error and
 * uses its QString, while the what() bytes of another exception are read as UTF-8.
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
    // An exception_ptr gives no access to its object, so it is rethrown to be sorted by type.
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

} // namespace mt
