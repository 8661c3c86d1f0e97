import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mingtu

// Find-the-character: a learned character is spoken, and the child taps it among up to four big
// tiles. After a pick the right tile turns green, and after a wrong pick every other tile red,
// until the next round comes.
GameFrame {
    id: root
    objectName: "find-char-game"

    // The hub that records the finished games (none: nothing is recorded).
    property GameHubController hub

    gameTitle: "找一找"
    gameColour: "#2E9D5B"
    controller: game
    over: game.gameOver

    // The tiles' fill and border in each of their states.
    readonly property var tileLook: ({
        idle: { fill: "#FFFFFF", border: "#FFA94D" },
        right: { fill: "#E3F5EA", border: "#2E9D5B" },
        wrong: { fill: "#FFE6E3", border: "#E5483B" }
    })

    FindCharController {
        id: game
        scope: AppContext.scope
        hub: root.hub
        // The dialog opens once the frame without the play area has been drawn.
        onGameFinished: Qt.callLater(root.showResult)
    }

    function showResult() {
        if (game.gameOver)
            resultDialog.open()
    }

    Item {
        id: content
        objectName: "find-char-content"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 16
        anchors.bottomMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 960)

        ColumnLayout {
            anchors.fill: parent
            spacing: 16

            GameProgressHeader {
                Layout.fillWidth: true
                controller: game
                barColour: root.gameColour
            }

            MtPanel {
                objectName: "find-char-prompt"
                Layout.fillWidth: true
                topPadding: 16
                bottomPadding: 16

                Column {
                    width: parent.width
                    spacing: 10

                    MtText {
                        objectName: "find-char-prompt-title"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "听一听，找一找"
                        font.pixelSize: 22
                        font.weight: Font.Bold
                        color: AppTheme.palette.ink
                    }

                    MtDrawnButton {
                        id: speaker
                        objectName: "find-char-speaker"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 72
                        height: 72
                        Accessible.name: "播放字音"
                        // Without a voice for the target the tap plays nothing.
                        onClicked: game.playTarget()

                        background: Rectangle {
                            radius: width / 2
                            color: root.gameColour
                            border.width: speaker.visualFocus ? 3 : 0
                            border.color: Qt.lighter(root.gameColour, 1.6)
                            scale: speaker.down ? 0.92 : 1
                            Behavior on scale { NumberAnimation { duration: 100 } }

                            // A soft ring around the button.
                            Rectangle {
                                anchors.centerIn: parent
                                width: parent.width + 14
                                height: width
                                radius: width / 2
                                z: -1
                                color: Qt.rgba(root.gameColour.r, root.gameColour.g, root.gameColour.b, 0.14)
                            }
                        }
                        contentItem: Item {
                            MtGlyph {
                                anchors.centerIn: parent
                                width: 36
                                height: 36
                                name: "speaker"
                                filled: true
                                color: "white"
                                Accessible.ignored: true
                            }
                        }
                    }

                    MtText {
                        objectName: "find-char-prompt-hint"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "点击喇叭听字音"
                        font.pixelSize: 15
                        color: AppTheme.palette.mutedText
                    }
                }
            }

            // Two columns; a lone tile in the last row sits in the middle.
            Item {
                id: grid
                objectName: "find-char-tiles"
                Layout.fillWidth: true
                Layout.fillHeight: true

                readonly property int count: game.tiles.length
                readonly property int rows: Math.max(1, Math.ceil(count / 2))
                readonly property real spacing: 16
                readonly property real tileWidth: (width - spacing) / 2
                readonly property real tileHeight: (height - (rows - 1) * spacing) / rows

                Repeater {
                    // By count, so that a tile keeps its item (and animates its colours) when the
                    // round's state changes.
                    model: grid.count

                    MtDrawnButton {
                        id: tile
                        required property int index
                        readonly property var option: game.tiles[index] ?? ({ id: 0, character: "", state: "idle" })
                        readonly property var look: root.tileLook[option.state] ?? root.tileLook.idle
                        // What the tile shows now, its colour animations included.
                        readonly property color fillColor: face.color
                        readonly property color borderColor: face.border.color
                        readonly property bool alone: index === grid.count - 1 && grid.count % 2 === 1

                        objectName: "find-char-tile-" + option.id
                        x: alone ? (grid.width - width) / 2 : (index % 2) * (grid.tileWidth + grid.spacing)
                        y: Math.floor(index / 2) * (grid.tileHeight + grid.spacing)
                        width: grid.tileWidth
                        height: grid.tileHeight
                        text: option.character
                        Accessible.name: "字选项 " + option.character
                        // What the colours and the mark say once a tile is picked.
                        Accessible.description: option.state === "right" ? "对了" : option.state === "wrong" ? "不对" : ""
                        onClicked: game.select(option.id)

                        background: Rectangle {
                            id: face
                            radius: 28
                            color: tile.look.fill
                            border.width: tile.visualFocus ? 6 : 4
                            border.color: tile.look.border
                            scale: tile.down ? 0.97 : 1
                            Behavior on color { ColorAnimation { duration: 200 } }
                            Behavior on border.color { ColorAnimation { duration: 200 } }
                            Behavior on scale { NumberAnimation { duration: 100 } }

                            MtGlyph {
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.margins: 14
                                width: 32
                                height: 32
                                name: tile.option.state === "wrong" ? "cancelCircle" : "checkCircle"
                                filled: true
                                color: tile.look.border
                                opacity: tile.option.state === "idle" ? 0 : 1
                                Behavior on opacity { NumberAnimation { duration: 200 } }
                                Accessible.ignored: true
                            }
                        }
                        contentItem: Text {
                            text: tile.option.character
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: AppTheme.palette.ink
                            font.family: AppTheme.fontFamily
                            font.pixelSize: Math.max(32, Math.min(tile.height * 0.55, tile.width * 0.4, 128))
                            font.weight: Font.Black
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }

    GameResultDialog {
        id: resultDialog
        gameResult: game.result
        onPlayAgain: game.resetGame()
        onBackRequested: root.backRequested()
    }
}
