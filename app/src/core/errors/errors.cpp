#include "core/errors/errors.h"

namespace mt {

QString errorText(const std::exception &e)
{
    if (auto *own = dynamic_cast<const Error *>(&e))
        return own->toString();
    return QString::fromUtf8(e.what());
}

QString errorMessage(const std::exception &e)
{
    if (auto *own = dynamic_cast<const Error *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

} // namespace mt
