import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mingtu

// The game hub: three small games over the characters the child has learned. A game opens as a
// full screen on top of the hub; when it ends, the hub records it.
MtPageBackground {
    id: root
    objectName: "game-page"

    readonly property alias controller: hub
    readonly property alias stack: stack
    signal navigationRequested(string location)

    GameHubController {
        id: hub
        scope: AppContext.scope
        onMessage: text => messageBar.show(text)
        Component.onCompleted: start()
    }

    // Opens the game of a card on top of the hub.
    function openGame(card) {
        stack.push(Qt.resolvedUrl(card.page + ".qml"), { hub: hub, gameTitle: card.title, gameColour: card.colour })
    }

    StackView {
        id: stack
        objectName: "game-stack"
        anchors.fill: parent
        initialItem: hubView
    }

    Connections {
        target: stack.currentItem
        ignoreUnknownSignals: true
        function onBackRequested() { stack.pop() }
    }

    Component {
        id: hubView

        Item {
            id: hubRoot
            objectName: "game-hub"
            readonly property var insets: AppTheme.pagePadding(width, 24, 16)
            readonly property real contentWidth: Math.min(width - insets.left - insets.right, 960)

            MtTitleBar {
                id: titleBar
                objectName: "game-title-bar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                title: "小游戏"
                backVisible: false
            }

            Flickable {
                id: flick
                objectName: "game-hub-scroll"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: titleBar.bottom
                anchors.bottom: nav.top
                clip: true
                contentWidth: width
                contentHeight: column.height + hubRoot.insets.bottom
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                Column {
                    id: column
                    x: (flick.width - width) / 2
                    width: hubRoot.contentWidth
                    topPadding: hubRoot.insets.top
                    spacing: 16

                    GameHero {
                        width: parent.width
                        pictureUrl: hub.heroPictureUrl
                    }

                    Column {
                        width: parent.width
                        spacing: 4
                        MtText {
                            text: "选择一个挑战"
                            font.pixelSize: 22
                            font.weight: Font.Bold
                            color: AppTheme.palette.ink
                        }
                        MtText {
                            text: "只会出现已经学过的汉字，放心来玩吧"
                            font.pixelSize: 15
                            color: AppTheme.palette.secondaryText
                        }
                    }

                    Grid {
                        id: cards
                        objectName: "game-cards"
                        width: parent.width
                        columns: hub.columnsForWidth(width)
                        spacing: 16
                        readonly property real cardWidth: (width - (columns - 1) * spacing) / columns

                        Repeater {
                            model: hub.cards
                            GameCard {
                                required property var modelData
                                width: cards.cardWidth
                                card: modelData
                                onOpened: root.openGame(modelData)
                            }
                        }
                    }
                }
            }

            AppBottomNav {
                id: nav
                objectName: "game-nav"
                currentIndex: 0
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                onNavigationRequested: (location) => root.navigationRequested(location)
            }
        }
    }

    MtMessageBar {
        id: messageBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        bottomMargin: 96
    }
}
