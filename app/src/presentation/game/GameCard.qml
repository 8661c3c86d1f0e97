import QtQuick
import QtQuick.Controls
import Mingtu

// One game of the hub: a rounded card in the game's colours with its badge, tag, title,
// description and play button; the whole card is one button. A game that needs more learned
// characters says how many more in place of the play button and cannot be opened.
MtDrawnButton {
    id: root
    objectName: "game-card-" + (card ? card.gameId : "")

    property var card
    readonly property bool playable: !card || card.playable !== false

    signal opened()

    implicitHeight: 188
    hoverEnabled: true
    enabled: playable
    text: card ? card.title : ""
    Accessible.name: card ? card.title : ""
    Accessible.description: !card ? "" : playable ? card.description : card.needText
    onClicked: opened()

    background: Rectangle {
        radius: 24
        color: root.card ? root.card.tint : "white"
        // The keyboard's ring in the game's colour, wider than the pointer's hover.
        border.width: root.visualFocus ? 3 : root.hovered ? 2 : 1
        border.color: !root.card ? "#DDD" : root.visualFocus ? root.card.colour : Qt.darker(root.card.tint, 1.12)
        clip: true
        scale: root.down ? 0.98 : 1.0
        Behavior on scale { NumberAnimation { duration: 100 } }

        GameBubble { size: 96; x: parent.width - 64; y: -40 }
    }

    contentItem: Item {
        Rectangle {
            id: badge
            x: 18
            y: 18
            width: 52
            height: 52
            radius: 16
            color: root.card ? root.card.colour : "grey"
            MtGlyph {
                anchors.centerIn: parent
                width: 30
                height: 30
                name: root.card ? root.card.glyph : ""
                filled: true
                color: "white"
                Accessible.ignored: true
            }
        }
        MtPill {
            anchors.right: parent.right
            anchors.rightMargin: 16
            y: 20
            label: root.card ? root.card.tag : ""
            background: "white"
            foreground: root.card ? root.card.colour : "grey"
        }
        Column {
            x: 18
            anchors.top: badge.bottom
            anchors.topMargin: 12
            width: parent.width - 36 - 56
            spacing: 4
            MtText {
                width: parent.width
                text: root.card ? root.card.title : ""
                font.pixelSize: 20
                font.weight: Font.Bold
                color: AppTheme.palette.ink
            }
            MtText {
                width: parent.width
                text: root.card ? root.card.description : ""
                font.pixelSize: 14
                color: AppTheme.palette.secondaryText
                wrapMode: Text.Wrap
            }
        }
        MtPill {
            objectName: "game-card-need"
            visible: !root.playable
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            label: root.card && root.card.needText ? root.card.needText : ""
            glyph: "lock"
            background: "white"
            foreground: AppTheme.palette.secondaryText
        }
        Rectangle {
            objectName: "game-card-play"
            visible: root.playable
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            width: 44
            height: 44
            radius: 22
            color: root.card ? root.card.colour : "grey"
            Accessible.ignored: true
            MtGlyph {
                anchors.centerIn: parent
                width: 22
                height: 22
                name: "play"
                filled: true
                color: "white"
            }
        }
    }
}
