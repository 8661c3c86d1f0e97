import QtQuick
import QtQuick.Layouts
import Mingtu

// The hub's banner: its title and line, three stars, and 豆豆 from the asset host (the packaged
// picture when that cannot be loaded).
Rectangle {
    id: root
    objectName: "game-hero"

    property url pictureUrl

    implicitHeight: 156
    radius: 28
    clip: true
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: "#FFB86B" }
        GradientStop { position: 1; color: "#FF8A5C" }
    }
    Accessible.role: Accessible.Grouping
    Accessible.name: "豆豆游戏乐园"

    GameBubble { size: 120; x: -36; y: -44 }
    GameBubble { size: 84; x: root.width - 140; y: root.height - 46 }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 16
        spacing: 12

        Column {
            Layout.fillWidth: true
            spacing: 8
            MtText {
                width: parent.width
                text: "豆豆游戏乐园"
                font.pixelSize: 26
                font.weight: Font.Bold
                color: "white"
            }
            MtText {
                width: parent.width
                text: "边玩边复习，每次挑战都在长本领"
                font.pixelSize: 15
                color: "white"
                wrapMode: Text.Wrap
            }
            Row {
                spacing: 4
                Repeater {
                    model: 3
                    MtGlyph {
                        width: 22
                        height: 22
                        name: "star"
                        filled: true
                        color: "#FFE27A"
                        Accessible.ignored: true
                    }
                }
            }
        }

        Item {
            Layout.preferredWidth: 124
            Layout.preferredHeight: 124
            Accessible.role: Accessible.Graphic
            Accessible.name: "豆豆"
            Image {
                id: guide
                objectName: "game-hero-picture"
                anchors.fill: parent
                source: root.pictureUrl
                sourceSize: Qt.size(248, 248)
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                visible: status === Image.Ready
            }
            Image {
                objectName: "game-hero-fallback"
                anchors.fill: parent
                visible: guide.status !== Image.Ready
                source: "assets/images/mascot/doudou_home_idle_v1.webp"
                sourceSize: Qt.size(248, 248)
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
            }
        }
    }
}
