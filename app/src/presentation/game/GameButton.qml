import QtQuick
import QtQuick.Templates as T

// A button the games draw themselves (a tile, a hole, the speaker, the way back): pressed by a
// tap, by Space, Return or Enter while it has the keyboard's focus, and by a screen reader's press.
// Its look is the user's `background` and `contentItem`; `visualFocus` tells it to draw a ring.
T.AbstractButton {
    id: control

    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.onPressAction: if (control.enabled) control.clicked()
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
}
