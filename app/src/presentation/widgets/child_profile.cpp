#include "presentation/widgets/child_profile.h"

#include <cmath>
#include <optional>

namespace mt {

namespace {

std::optional<double> idOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double id = value.toDouble(&ok);
    if (!ok || !std::isfinite(id))
        return std::nullopt;
    return id;
}

} // namespace

QString ChildProfile::displayName(const QVariantMap &child)
{
    const QVariant name = child.value(QStringLiteral("name"));
    // A name that is not a text, or an empty one, would leave the card without a label.
    if (name.typeId() == QMetaType::QString && !name.toString().isEmpty())
        return name.toString();
    return QStringLiteral("孩子");
}

QString ChildProfile::ageLine(const QVariantMap &child)
{
    const QVariant age = child.value(QStringLiteral("age"));
    if (!age.isValid() || age.isNull())
        return {};
    // A JSON number: whole ages without a decimal point.
    return age.toString() + QStringLiteral(" 岁");
}

bool ChildProfile::isCurrent(const QVariantMap &child, const QVariant &currentChildId)
{
    const auto current = idOf(currentChildId);
    const auto id = idOf(child.value(QStringLiteral("id")));
    return current && id && *current == *id;
}

} // namespace mt
