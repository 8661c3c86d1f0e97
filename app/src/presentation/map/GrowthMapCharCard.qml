import QtQuick
import Mingtu

// A lesson's character as a card: the character, its pinyin and its state in the state's colour.
Rectangle {
    id: root

    // { id, char, pinyin, label, color }
    property var entry: ({})

    implicitWidth: 96
    implicitHeight: 112
    radius: 16
    color: AppTheme.palette.surface
    border.width: 2
    border.color: Qt.rgba(entry.color.r, entry.color.g, entry.color.b, 0.45)
    Accessible.role: Accessible.StaticText
    Accessible.name: (entry.char || "") + " " + (entry.pinyin || "") + " " + (entry.label || "")

    Column {
        anchors.centerIn: parent
        spacing: 4
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.entry.char || ""
            color: AppTheme.palette.ink
            font.family: AppTheme.fontFamily
            font.pixelSize: 36
            font.weight: Font.Bold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.entry.pinyin || ""
            color: AppTheme.palette.secondaryText
            font.family: AppTheme.fontFamily
            font.pixelSize: 13
        }
        MtPill {
            anchors.horizontalCenter: parent.horizontalCenter
            label: root.entry.label || ""
            background: Qt.rgba(root.entry.color.r, root.entry.color.g, root.entry.color.b, 0.14)
            foreground: root.entry.color
            Accessible.ignored: true
        }
    }
}
