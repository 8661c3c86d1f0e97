import QtQuick
import QtQuick.Controls
import Mingtu

// The frame every game screen shares: the app bar in the game's colour with the way back to the
// hub, a spinner while the learned characters load, the load error, the game's message when too
// few characters have been learned, and otherwise the game's play area (`content`). Once a game is
// over the play area makes way for an empty box under the end dialog.
MtPageBackground {
    id: root

    // The game's controller (a GameController).
    property QtObject controller
    property string gameTitle
    property color gameColour: AppTheme.palette.primary
    // The game is over: its play area is replaced by an empty box.
    property bool over: false
    default property alias playContent: playArea.data
    readonly property alias playArea: playArea
    readonly property bool playing: controller && controller.loadState === "ready" && controller.enoughCharacters && !over

    signal backRequested()

    Rectangle {
        id: titleBar
        objectName: root.objectName + "-title-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 60
        color: root.gameColour
        z: 1

        MtDrawnButton {
            id: back
            objectName: root.objectName + "-back"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            Accessible.name: "返回"
            onClicked: root.backRequested()
            background: Rectangle {
                radius: 24
                color: back.down ? Qt.rgba(1, 1, 1, 0.25) : "transparent"
                border.width: back.visualFocus ? 2 : 0
                border.color: "white"
            }
            contentItem: Item {
                MtGlyph {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    name: "arrowLeft"
                    color: "white"
                }
            }
        }

        MtText {
            objectName: root.objectName + "-title"
            anchors.centerIn: parent
            text: root.gameTitle
            textStyle: AppTheme.theme.appBar.textStyle
            color: "white"
            Accessible.role: Accessible.Heading
        }
    }

    Item {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: root.objectName + "-loading"
            anchors.centerIn: parent
            running: visible
            visible: !root.controller || root.controller.loadState === "loading"
            Accessible.name: "加载中"
        }

        MtText {
            objectName: root.objectName + "-error"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            horizontalAlignment: Text.AlignHCenter
            visible: root.controller && root.controller.loadState === "failed"
            text: root.controller ? root.controller.loadError : ""
            textStyle: AppTheme.text.bodyLarge
        }

        MtText {
            objectName: root.objectName + "-too-few"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            horizontalAlignment: Text.AlignHCenter
            visible: root.controller && root.controller.loadState === "ready" && !root.controller.enoughCharacters
            text: root.controller ? root.controller.tooFewText : ""
            textStyle: AppTheme.text.bodyLarge
        }

        Item {
            id: playArea
            objectName: root.objectName + "-play"
            anchors.fill: parent
            visible: root.playing
        }
    }
}
