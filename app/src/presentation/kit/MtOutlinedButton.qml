import QtQuick
import QtQuick.Templates as T
import Mingtu

// The theme's outlined button: surface face, thin outline border, deep accent label (after a
// glyph when `glyph` names one); greyed out while disabled.
T.Button {
    id: control

    readonly property var buttonStyle: AppTheme.theme.outlinedButton
    property string glyph: ""

    implicitWidth: Math.max(buttonStyle.minWidth, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(buttonStyle.minHeight, 56)
    leftPadding: 16
    rightPadding: 16
    focusPolicy: Qt.StrongFocus
    // Return and Enter press a focused button as Space does.
    Keys.onReturnPressed: event => { control.clicked(); event.accepted = true }
    Keys.onEnterPressed: event => { control.clicked(); event.accepted = true }
    // A screen reader's press as well.
    Accessible.onPressAction: control.clicked()
    Accessible.name: text

    background: Rectangle {
        radius: control.buttonStyle.radius
        color: !control.enabled ? AppTheme.palette.pageBackground
             : control.down ? AppTheme.palette.softPeach
             : control.hovered ? AppTheme.palette.lightTrack
             : AppTheme.palette.surface
        border.width: control.visualFocus ? 2 : control.buttonStyle.borderWidth
        border.color: control.visualFocus ? AppTheme.palette.primary : control.buttonStyle.borderColor
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8

            MtGlyph {
                visible: control.glyph !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                name: control.glyph
                color: label.color
                Accessible.ignored: true
            }
            Text {
                id: label
                objectName: control.objectName + "-label"
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: control.enabled ? control.buttonStyle.foreground : AppTheme.palette.mutedText
                font.family: AppTheme.fontFamily
                font.pixelSize: 15
                font.weight: Font.Bold
            }
        }
    }
}
