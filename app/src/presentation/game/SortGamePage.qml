import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mingtu

// Sort: the board's characters wait in a pool, and the child drags each into the house of its
// theme, or taps a character and then its house (Tab, Return and Space do the same). A house
// lights up while a character hovers over it, green for a right drop (the character moves in) and
// red for a wrong one (the character stays in the pool).
GameFrame {
    id: root
    objectName: "sort-game"

    // The hub that records the finished games (none: nothing is recorded).
    property GameHubController hub

    gameTitle: "归类小能手"
    gameColour: "#7B4FC9"
    controller: game
    over: game.gameOver

    readonly property real tileSize: content.width < 520 ? 68 : 84
    readonly property real tileSpacing: 12
    readonly property color lightTint: Qt.tint("#FFFFFF", Qt.rgba(gameColour.r, gameColour.g, gameColour.b, 0.24))
    readonly property color faintTint: Qt.tint("#FFFFFF", Qt.rgba(gameColour.r, gameColour.g, gameColour.b, 0.09))
    // A house's fill, border and border width in each of its looks.
    readonly property var houseLook: ({
        over: { fill: lightTint, border: gameColour, width: 5 },
        right: { fill: "#E3F5EA", border: "#2E9D5B", width: 3 },
        wrong: { fill: "#FFE6E3", border: "#E5483B", width: 3 },
        idle: { fill: faintTint, border: gameColour, width: 2 }
    })
    readonly property var dragKeys: ["mingtu-sort-word"]
    // Characters are being laid out on a new board: the tiles take their places without sliding.
    property bool layingOut: false

    SortController {
        id: game
        scope: AppContext.scope
        hub: root.hub
        onBoardChanged: root.syncPool()
        // The dialog opens once the frame without the play area has been drawn.
        onGameFinished: Qt.callLater(root.showResult)
    }

    function showResult() {
        if (game.gameOver)
            resultDialog.open()
    }

    // The pool as the view holds it: one row per character for as long as the character is in the
    // controller's pool, so that a tile being dragged keeps its item while others come and go.
    ListModel { id: poolModel }

    function syncPool() {
        const pool = game.pool
        const ids = pool.map(word => word.id)
        for (let i = poolModel.count - 1; i >= 0; --i) {
            if (!ids.includes(poolModel.get(i).wordId))
                poolModel.remove(i)
        }
        layingOut = true
        for (let at = 0; at < pool.length; ++at) {
            if (at < poolModel.count && poolModel.get(at).wordId === pool[at].id)
                poolModel.setProperty(at, "fading", pool[at].fading)
            else
                poolModel.insert(at, { wordId: pool[at].id, character: pool[at].character, fading: pool[at].fading })
        }
        if (poolModel.count > pool.length)
            poolModel.remove(pool.length, poolModel.count - pool.length)
        layingOut = false
    }

    // Rows of `count` equal cells, as many to a row as the width takes, every row centred (the
    // last one too). The cells place themselves at xOf(index), yOf(index).
    component CentredWrap: Item {
        property int count
        property real cell
        property real spacing
        readonly property int perRow: Math.max(1, Math.floor((width + spacing) / (cell + spacing)))
        implicitHeight: count > 0 ? Math.ceil(count / perRow) * (cell + spacing) - spacing : 0

        function xOf(index) {
            const row = Math.floor(index / perRow)
            const inRow = Math.min(perRow, count - row * perRow)
            return (width - inRow * cell - (inRow - 1) * spacing) / 2 + (index % perRow) * (cell + spacing)
        }
        function yOf(index) {
            return Math.floor(index / perRow) * (cell + spacing)
        }
    }

    Item {
        id: content
        objectName: "sort-content"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 16
        anchors.bottomMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 960)

        ColumnLayout {
            anchors.fill: parent
            spacing: 14

            GameProgressHeader {
                Layout.fillWidth: true
                controller: game
                barColour: root.gameColour
            }

            MtText {
                objectName: "sort-hint"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: game.chosenId !== undefined ? "再点一下它的主题家" : "把字拖回对应的主题家，也可以先点字再点家"
                font.pixelSize: 16
                color: AppTheme.palette.secondaryText
            }

            MtPanel {
                id: poolPanel
                objectName: "sort-pool"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(root.tileSize, pool.height) + topPadding + bottomPadding
                padding: 18

                CentredWrap {
                    id: pool
                    objectName: "sort-pool-tiles"
                    width: parent.width
                    height: implicitHeight
                    count: poolModel.count
                    cell: root.tileSize
                    spacing: root.tileSpacing

                    Repeater {
                        model: poolModel

                        Item {
                            id: slot
                            required property int index
                            required property var wordId
                            required property string character
                            required property bool fading
                            readonly property bool lifted: handler.active || homecoming.running
                            readonly property bool chosen: game.chosenId === wordId

                            objectName: "sort-word-" + wordId
                            // The others close up when a character moves into its house.
                            x: pool.xOf(index)
                            y: pool.yOf(index)
                            Behavior on x { enabled: !root.layingOut; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                            Behavior on y { enabled: !root.layingOut; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                            width: root.tileSize
                            height: root.tileSize
                            activeFocusOnTab: true
                            Keys.onReturnPressed: game.choose(wordId)
                            Keys.onEnterPressed: game.choose(wordId)
                            Keys.onSpacePressed: game.choose(wordId)
                            Accessible.role: Accessible.Button
                            Accessible.name: "字 " + character
                            Accessible.checkable: true
                            Accessible.checked: chosen
                            Accessible.focusable: true
                            Accessible.onPressAction: game.choose(wordId)

                            // What stays in the pool while the tile is away.
                            Rectangle {
                                objectName: "sort-word-" + slot.wordId + "-placeholder"
                                anchors.fill: parent
                                visible: slot.lifted
                                radius: 20
                                color: "#EEEAF1"
                                border.width: 2
                                border.color: "#DCD5E3"
                                MtGlyph {
                                    anchors.centerIn: parent
                                    width: 30
                                    height: 30
                                    name: "dragHandle"
                                    filled: true
                                    color: "#ABA1B8"
                                    Accessible.ignored: true
                                }
                            }

                            Rectangle {
                                id: face
                                objectName: "sort-word-" + slot.wordId + "-tile"
                                width: slot.width
                                height: slot.height
                                radius: 20
                                color: slot.chosen ? root.lightTint : "white"
                                border.width: slot.lifted || slot.chosen || slot.activeFocus ? 3 : 2
                                border.color: slot.lifted || slot.chosen || slot.activeFocus ? root.gameColour : Qt.tint("#FFFFFF", Qt.rgba(root.gameColour.r, root.gameColour.g, root.gameColour.b, 0.45))
                                opacity: slot.fading ? 0.3 : 1
                                scale: handler.active || slot.chosen ? 1.08 : 1
                                // A chosen tile rises a little, waiting for its house (a drag moves
                                // the tile itself, so the rise is a translation of its own).
                                transform: Translate {
                                    y: slot.chosen && !slot.lifted ? -8 : 0
                                    Behavior on y { NumberAnimation { duration: 120 } }
                                }
                                Behavior on opacity { NumberAnimation { duration: 200 } }
                                Behavior on scale { NumberAnimation { duration: 120 } }
                                Drag.keys: root.dragKeys
                                Drag.source: slot

                                // A thicker lower edge, so the tile looks like a block to pick up.
                                Rectangle {
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    anchors.margins: 2
                                    height: parent.radius
                                    radius: parent.radius
                                    z: -1
                                    color: Qt.tint("#FFFFFF", Qt.rgba(root.gameColour.r, root.gameColour.g, root.gameColour.b, 0.12))
                                }

                                Text {
                                    anchors.centerIn: parent
                                    text: slot.character
                                    color: AppTheme.palette.ink
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: Math.round(root.tileSize * 0.52)
                                    font.weight: Font.Black
                                    Accessible.ignored: true
                                }

                                // Mouse and touch; the tile keeps the point where it was grabbed
                                // under the pointer. Lifted, it moves on the drag layer, so that
                                // its slot can close up with the others meanwhile; released
                                // anywhere, it goes back to its slot.
                                TapHandler {
                                    onTapped: game.choose(slot.wordId)
                                }

                                DragHandler {
                                    id: handler
                                    onActiveChanged: {
                                        if (active) {
                                            homecoming.stop()
                                            const at = face.parent.mapToItem(dragLayer, face.x, face.y)
                                            face.parent = dragLayer
                                            face.x = at.x
                                            face.y = at.y
                                            face.Drag.hotSpot = centroid.pressPosition
                                            face.Drag.active = true
                                        } else {
                                            face.Drag.drop()
                                            const home = slot.mapToItem(dragLayer, 0, 0)
                                            homeX.to = home.x
                                            homeY.to = home.y
                                            homecoming.start()
                                        }
                                    }
                                }

                                ParallelAnimation {
                                    id: homecoming
                                    NumberAnimation { id: homeX; target: face; property: "x"; duration: 180; easing.type: Easing.OutCubic }
                                    NumberAnimation { id: homeY; target: face; property: "y"; duration: 180; easing.type: Easing.OutCubic }
                                    onFinished: {
                                        face.parent = slot
                                        face.x = 0
                                        face.y = 0
                                    }
                                }
                            }

                            // A tile that leaves the pool while still dragged (placed by an earlier
                            // drop) takes its drag with it, so that no house stays lit.
                            Component.onDestruction: if (face.Drag.active) face.Drag.cancel()
                        }
                    }
                }
            }

            Row {
                id: houses
                objectName: "sort-houses"
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 16

                readonly property int count: game.houses.length

                Repeater {
                    // By count, so that a house keeps its item (and animates its colours) on every
                    // change of the board.
                    model: houses.count

                    DropArea {
                        id: house
                        required property int index
                        readonly property var info: game.houses[index] ?? ({ theme: "", placed: [], drop: "" })
                        readonly property string look: containsDrag ? "over" : info.drop !== "" ? info.drop : "idle"
                        readonly property var colours: root.houseLook[look]
                        // What the house shows now, its colour animations included.
                        readonly property color fillColor: box.color
                        readonly property color borderColor: box.border.color

                        objectName: "sort-house-" + index
                        width: (houses.width - (houses.count - 1) * houses.spacing) / Math.max(1, houses.count)
                        height: houses.height
                        keys: root.dragKeys
                        activeFocusOnTab: true
                        Keys.onReturnPressed: game.dropChosen(info.theme)
                        Keys.onEnterPressed: game.dropChosen(info.theme)
                        Keys.onSpacePressed: game.dropChosen(info.theme)
                        Accessible.role: Accessible.Button
                        Accessible.name: "主题小屋 " + info.theme
                        Accessible.focusable: true
                        Accessible.onPressAction: game.dropChosen(info.theme)
                        TapHandler {
                            onTapped: game.dropChosen(house.info.theme)
                        }
                        onDropped: drop => {
                            game.drop(house.info.theme, drop.source.wordId)
                            drop.accept()
                        }

                        Rectangle {
                            id: box
                            anchors.fill: parent
                            radius: 26
                            color: house.colours.fill
                            border.color: house.colours.border
                            border.width: house.activeFocus ? Math.max(4, house.colours.width) : house.colours.width
                            Behavior on color { ColorAnimation { duration: 200 } }
                            Behavior on border.color { ColorAnimation { duration: 200 } }
                            Behavior on border.width { NumberAnimation { duration: 200 } }

                            // The roof: the theme on a band in the border's colour.
                            Rectangle {
                                id: band
                                objectName: "sort-house-" + house.index + "-band"
                                x: box.border.width
                                y: box.border.width
                                width: box.width - 2 * box.border.width
                                height: 52
                                radius: box.radius - box.border.width
                                color: box.border.color
                                Rectangle {
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    height: parent.radius
                                    color: parent.color
                                }
                                Row {
                                    anchors.centerIn: parent
                                    spacing: 8
                                    MtGlyph {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 24
                                        height: 24
                                        name: "house"
                                        filled: true
                                        color: "white"
                                        Accessible.ignored: true
                                    }
                                    MtText {
                                        objectName: "sort-house-" + house.index + "-theme"
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: house.info.theme
                                        color: "white"
                                        font.pixelSize: 20
                                        font.weight: Font.Bold
                                        wrapMode: Text.NoWrap
                                    }
                                }
                            }

                            // Below the roof: the placed characters, or while there are none a
                            // faint house where they will go.
                            Item {
                                id: yard
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.top: band.bottom
                                anchors.bottom: parent.bottom
                                anchors.margins: box.border.width

                                MtGlyph {
                                    anchors.centerIn: parent
                                    width: Math.max(0, Math.min(96, yard.width * 0.4, yard.height - 24))
                                    height: width
                                    visible: house.info.placed.length === 0
                                    name: "house"
                                    color: Qt.rgba(root.gameColour.r, root.gameColour.g, root.gameColour.b, 0.16)
                                    Accessible.ignored: true
                                }
                            }

                            CentredWrap {
                                id: placed
                                x: yard.x + 12
                                y: yard.y + 16
                                width: yard.width - 24
                                height: implicitHeight
                                count: house.info.placed.length
                                cell: 56
                                spacing: 10

                                Repeater {
                                    model: house.info.placed
                                    Rectangle {
                                        required property int index
                                        required property var modelData
                                        objectName: "sort-house-" + house.index + "-placed-" + modelData.id
                                        x: placed.xOf(index)
                                        y: placed.yOf(index)
                                        width: 56
                                        height: 56
                                        radius: 16
                                        color: "#E3F5EA"
                                        border.width: 2
                                        border.color: "#9FD6B5"
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: modelData.character
                                        Text {
                                            anchors.centerIn: parent
                                            text: modelData.character
                                            color: "#1F6B3E"
                                            font.family: AppTheme.fontFamily
                                            font.pixelSize: 28
                                            font.weight: Font.Black
                                            Accessible.ignored: true
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // Where a lifted tile travels, above the pool and the houses.
    Item {
        id: dragLayer
        objectName: "sort-drag-layer"
        anchors.fill: parent
        z: 1
    }

    GameResultDialog {
        id: resultDialog
        gameResult: game.result
        onPlayAgain: game.resetGame()
        onBackRequested: root.backRequested()
    }
}
