import QtQuick
import QtQuick.Templates as T

// A button a page draws itself (a card, a game's tile or hole, an answer option): pressed by a
// tap, by Space, Return or Enter while it has the keyboard's focus, and by a screen reader's press.
// Its look is the page's `background` and `contentItem`; `visualFocus` tells it to draw a ring.
T.AbstractButton {
    id: control

    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.onPressAction: if (control.enabled) control.clicked()
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
}
