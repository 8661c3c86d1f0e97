import QtQuick
import Mingtu

// The memory hint of a character: how its form came about, or a gentle fallback while the hint
// is still being reviewed.
Rectangle {
    id: root
    objectName: "zili-memory-hint"

    property string character: ""
    property string ziLi: ""

    readonly property string hint: WidgetRules.memoryHint(ziLi)

    implicitWidth: 320
    implicitHeight: Math.max(badge.height, column.implicitHeight) + 28
    radius: 16
    color: "#FFF4E5"
    border.color: "#FFE0B2"
    border.width: 1
    Accessible.role: Accessible.StaticText
    Accessible.name: root.character + "的记忆提示"
    Accessible.description: root.hint

    Rectangle {
        id: badge
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 52
        height: 52
        radius: 26
        color: "#FFE0B2"
        Text {
            anchors.centerIn: parent
            text: root.character
            font.family: AppTheme.fontFamily
            font.pixelSize: 28
            font.weight: Font.Black
            color: AppTheme.palette.ink
        }
    }

    Column {
        id: column
        anchors.left: badge.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Row {
            spacing: 4
            MtGlyph {
                width: 18
                height: 18
                name: "lightbulb"
                filled: true
                color: "#F9A825"
            }
            Text {
                text: "记忆提示"
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                font.bold: true
                color: AppTheme.palette.deepAccent
            }
        }
        Text {
            objectName: "zili-memory-hint-text"
            width: parent.width
            text: root.hint
            wrapMode: Text.Wrap
            font.family: AppTheme.fontFamily
            font.pixelSize: 15
            lineHeight: 1.3
            color: AppTheme.palette.ink
        }
    }
}
