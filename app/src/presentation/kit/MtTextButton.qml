import QtQuick
import QtQuick.Templates as T
import Mingtu

// A text-only button in the deep accent colour, with a light peach wash while hovered or pressed;
// a glyph before the label when `glyph` names one.
T.Button {
    id: control

    property color textColor: AppTheme.palette.deepAccent
    property int textSize: 15
    // An MtGlyph name; empty for none.
    property string glyph: ""

    implicitWidth: Math.max(48, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 40
    leftPadding: 14
    rightPadding: 14
    focusPolicy: Qt.StrongFocus
    // Return and Enter press a focused button as Space does.
    Keys.onReturnPressed: event => { control.clicked(); event.accepted = true }
    Keys.onEnterPressed: event => { control.clicked(); event.accepted = true }
    // A screen reader's press as well.
    Accessible.onPressAction: control.clicked()
    Accessible.name: text

    background: Rectangle {
        radius: 12
        color: control.down ? AppTheme.palette.softPeach
             : control.hovered ? Qt.rgba(AppTheme.palette.softPeach.r, AppTheme.palette.softPeach.g, AppTheme.palette.softPeach.b, 0.6)
             : "transparent"
        border.width: control.visualFocus ? 2 : 0
        border.color: AppTheme.palette.primary
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6

            MtGlyph {
                visible: control.glyph !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: control.textSize + 3
                height: control.textSize + 3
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
                color: control.enabled ? control.textColor : AppTheme.palette.mutedText
                font.family: AppTheme.fontFamily
                font.pixelSize: control.textSize
                font.weight: Font.DemiBold
            }
        }
    }
}
