import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Mingtu

// A round icon button of the reader: a glyph in `tint` on a faint wash of it, the tooltip `tip`
// (also its name for assistive technology); greyed out while disabled.
T.Button {
    id: control

    property string glyph
    property color tint: AppTheme.palette.primary
    property string tip
    // The face under the glyph; a faint wash of the tint unless set.
    property color face: Qt.rgba(tint.r, tint.g, tint.b, 0.12)

    implicitWidth: 48
    implicitHeight: 48
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    // Return, Enter and a screen reader press it as Space does.
    Keys.onReturnPressed: event => { clicked(); event.accepted = true }
    Keys.onEnterPressed: event => { clicked(); event.accepted = true }
    Accessible.onPressAction: clicked()
    Accessible.role: Accessible.Button
    Accessible.name: tip
    ToolTip.text: tip
    ToolTip.visible: hovered && tip !== ""
    ToolTip.delay: 500

    background: Rectangle {
        radius: width / 2
        color: !control.enabled ? Qt.rgba(AppTheme.palette.outline.r, AppTheme.palette.outline.g, AppTheme.palette.outline.b, 0.5)
             : control.down ? Qt.tint(control.face, Qt.rgba(control.tint.r, control.tint.g, control.tint.b, 0.2))
             : control.hovered ? Qt.tint(control.face, Qt.rgba(control.tint.r, control.tint.g, control.tint.b, 0.1))
             : control.face
        border.width: control.visualFocus ? 2 : 0
        border.color: control.tint
        Behavior on color { ColorAnimation { duration: 150 } }
    }

    contentItem: Item {
        MtGlyph {
            objectName: control.objectName + "-glyph"
            anchors.centerIn: parent
            width: 26
            height: 26
            name: control.glyph
            color: control.enabled ? control.tint : AppTheme.palette.mutedText
            Accessible.ignored: true
        }
    }
}
