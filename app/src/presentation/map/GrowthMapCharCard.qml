import QtQuick
import Mingtu

// A lesson's character as a card: its scene picture when the server names one, the character, its
// pinyin and its state in the state's colour.
Rectangle {
    id: root

    // { id, char, pinyin, label, color, scene }
    property var entry: ({})
    readonly property bool pictured: scene.status === MtPicture.Ready

    implicitWidth: 96
    implicitHeight: pictured ? 112 + scene.height + 4 : 112
    radius: 16
    color: AppTheme.palette.surface
    border.width: 2
    border.color: Qt.rgba(entry.color.r, entry.color.g, entry.color.b, 0.45)
    Accessible.role: Accessible.StaticText
    Accessible.name: (entry.char || "") + " " + (entry.pinyin || "") + " " + (entry.label || "")

    MtPicture {
        id: scene
        objectName: "growth-map-char-scene-" + (root.entry.id || 0)
        x: 4
        y: 4
        width: parent.width - 8
        height: width * 2 / 3
        radius: 12
        roundBottom: true
        fit: MtPicture.Cover
        source: root.entry.scene || ""
        visible: root.pictured
        Accessible.ignored: true
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: root.pictured ? (scene.height + 4) / 2 : 0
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
