/*
 * Puts an accessibility interface of its own in front of the kit's text fields, so that what is
 * read out is what the field displays. Creating a guard installs a factory, which Qt then consults
 * when it needs an interface for an object. The interface stores no copy of the field's state:
 * each answer is read from the item's properties at the time of the call, and the value and the
 * text functions share one reader.
 */
#include "presentation/kit/password_accessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace mt {

namespace {

// The kit's text field: a text input with the kit's "label". Its interface is made the first time
// anything asks, possibly before its echo mode is set, so the echo mode is read at every call.
bool isKitField(QObject *object)
{
    // The class name also matches types derived from the text input; the "label" property is what
    // sets the kit's field apart from a plain one.
    return object && object->inherits("QQuickTextInput") && object->metaObject()->indexOfProperty("label") >= 0;
}

bool hidesItsText(const QObject *object)
{
    // TextInput.Normal is 0; Password, NoEcho and PasswordEchoOnEdit all hide the text. The
    // property holds its enumeration's type, which converts to its number.
    QVariant mode = object->property("echoMode");
    // The conversion changes the variant in place, so toInt() reads the plain number: 0 gives
    // false, 2 gives true.
    return mode.convert(QMetaType::fromType<int>()) && mode.toInt() != 0;
}

// Derives from the general object interface, so role, state, parent and geometry are all answered
// here. The item is held by a QPointer, which turns null when the item is destroyed; methods that
// read it test it first.
class KitFieldAccessible : public QAccessibleObject, public QAccessibleTextInterface {
public:
    explicit KitFieldAccessible(QQuickItem *item) : QAccessibleObject(item), item_(item) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the text interface is the second base and lies at another address than
        // the object's start, an offset that would be lost in a bare conversion of this to void
        // pointer.
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
    }

    QAccessibleInterface *parent() const override
    {
        if (!item_)
            return nullptr;
        QQuickItem *up = item_->parentItem();
        // A field directly under the content item reports the window as its parent, which joins it
        // to the top of the accessible tree.
        if (!up || (item_->window() && up == item_->window()->contentItem()))
            return item_->window() ? QAccessible::queryAccessibleInterface(item_->window()) : nullptr;
        return QAccessible::queryAccessibleInterface(up);
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::EditableText; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!item_)
            return s;
        s.editable = true;
        s.passwordEdit = hidesItsText(item_);
        s.focusable = true;
        s.focused = item_->hasActiveFocus();
        s.invisible = !item_->isVisible();
        s.disabled = !item_->isEnabled();
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (!item_)
            return {};
        switch (t) {
        case QAccessible::Name:
        case QAccessible::Description: {
            const QString label = item_->property("label").toString();
            // The placeholder names the field only when its label is empty.
            return label.isEmpty() ? item_->property("placeholderText").toString() : label;
        }
        case QAccessible::Value:
            return shown();
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        if (!item_ || !item_->window())
            return {};
        // Accessible rectangles are in screen coordinates, so the corner goes from item to scene
        // to screen, while the size is taken from the scene.
        const QRectF scene = item_->mapRectToScene(QRectF(0, 0, item_->width(), item_->height()));
        return QRect(item_->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    }

    // The text interface reads the dots the field shows.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    // No selection is exposed: the count is zero and requests to change it do nothing.
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return item_ ? item_->property("cursorPosition").toInt() : 0; }
    void setCursorPosition(int position) override
    {
        if (item_)
            item_->setProperty("cursorPosition", position);
    }
    // The end is exclusive: 2 and 5 become mid(2, 3), the characters at 2, 3 and 4.
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return int(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = *end = 0;
        return {};
    }

private:
    // What the field shows: its text, or the dots that stand for a hidden one.
    QString shown() const
    {
        if (!item_)
            return {};
        // Value, ranges and character count all come through this line, so they agree with each
        // other; the "text" property is not read while the echo mode hides it.
        return item_->property(hidesItsText(item_) ? "displayText" : "text").toString();
    }

    QPointer<QQuickItem> item_;
};

QAccessibleInterface *kitFieldFactory(const QString &, QObject *object)
{
    // A null answer tells Qt to look elsewhere for an interface, so other objects keep their usual
    // one.
    if (!isKitField(object))
        return nullptr;
    return new KitFieldAccessible(static_cast<QQuickItem *>(object));
}

} // namespace

MtPasswordGuard::MtPasswordGuard(QObject *parent) : QObject(parent)
{
    install();
}

void MtPasswordGuard::install()
{
    // A static local is initialised once even if first calls coincide, so many guards still
    // register a single factory.
    static const bool installed = [] {
        QAccessible::installFactory(kitFieldFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace mt
