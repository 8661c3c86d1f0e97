#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace mt {

// What assistive technology reads of a password field: Qt Quick hands any assistive-technology
// client the typed text of a field whatever its echo mode. Once an MtPasswordGuard exists (the
// kit's text field holds one), the kit's fields are described by an interface of their own: the
// field's label as its name and description, what the field shows (the dots of a field that hides
// its text) as its value and text, and its focus, editable and password states.
class MtPasswordGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit MtPasswordGuard(QObject *parent = nullptr);

    // Installs the interface factory (once per process).
    static void install();
};

} // namespace mt
